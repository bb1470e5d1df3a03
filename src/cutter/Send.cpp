// The one way a job reaches the cutter: shaped here on the caller's thread, sent on a SendThread.
#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutter/SendThread.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace CutterUtilities {

QString Send_onthread(const QString& job) {
    response.clear();
    // Checked here, before any thread exists: a send thread must never sit on the send lock waiting for a
    // cutter to appear.
    const std::shared_ptr<Cutter> cutter = mycutter;
    if (!cutter) {
        Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
        return {};
    }

    pltData = job;
    // A job the rules cannot shape is not sent; shaping has already told the user why, so the error stops
    // here instead of reaching the top of the event as a second report.
    QString toSend;
    try {
        toSend = EnableFilters ? UTL_CUT_FilterPLT() : job;
    } catch (const RuntimeException&) {
        return {};
    }

    if (!Module1::SendAccess)
        Module1::SendAccess = std::make_shared<QSemaphore>(1);

    // The thread gets the cutter, its kind of connection and the lock now, so it reads no module state while
    // this thread goes on handling events.
    SendThread thread(toSend, cutter, CUPS, Module1::SendAccess);
    if (QCoreApplication::instance()) {
        // Keep painting and timers going while the cutter works, but hold back clicks and keys: a second cut
        // started from inside this wait would rewrite pltData under its caller.
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread.start(QThread::LowPriority);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        thread.start(QThread::LowPriority);
    }
    thread.wait();

    response = thread.status();
    if (!thread.failure().isEmpty())
        Ui::debugLogWithPath(QStringLiteral("Send to ") + cutter->DeviceName + QStringLiteral(" failed: ") +
                             thread.failure());
    if (Text::startsWithCI(response, QStringLiteral("sent")))
        return response;
    if (Text::startsWithCI(response, QStringLiteral("Fail")))
        UTL_CUT_Error(cutter->DeviceName);
    return {};
}

} // namespace CutterUtilities
