#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>

namespace EventLoop {

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void quiet() {
    // Long enough for a loopback reply or a queued signal of another thread under the sanitizers, short enough to
    // be no wait at all beside the test.
    QTest::qWait(100);
}

bool onMainThread(QObject* context, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    QMetaObject::invokeMethod(
        context,
        [work = std::move(work), done, context] {
            work();
            // Posted after whatever work posted, so delivered after it.
            QMetaObject::invokeMethod(
                context, [done] { done->set_value(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

} // namespace EventLoop
