#include "platform/Busy.h"

#include "platform/Exceptions.h"
#include "platform/ModuleState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <vector>

namespace Busy {
namespace {

struct Pending {
    QPointer<QObject> context;
    QString key;
    std::function<void()> work;
};

// The waits running now, innermost last: the modal window of each, or null for a plain wait.
std::vector<const QObject*> g_waits;
std::vector<Pending> g_pending;
bool g_posted = false;

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runPending() {
    g_posted = false;
    // Work taken here may itself wait; what it puts off is picked up by the run its wait's end posts.
    while (g_waits.empty() && !g_pending.empty()) {
        Pending p = std::move(g_pending.front());
        g_pending.erase(g_pending.begin());
        if (!p.context)
            continue;
        Guard::run(p.work);
    }
}

void postRun() {
    if (g_posted || g_pending.empty())
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        g_posted = true;
        QMetaObject::invokeMethod(app, &runPending, Qt::QueuedConnection);
    }
}

const bool registered = (ModuleState::registerReset([] { g_pending.clear(); }), true);

} // namespace

Wait::Wait(const QObject* modal) {
    if (!onMainThread())
        return;
    counted_ = true;
    g_waits.push_back(modal);
}

Wait::~Wait() {
    if (!counted_)
        return;
    g_waits.pop_back();
    // Not run here: the handler that waited goes on first, and the pending work starts from the event loop.
    if (g_waits.empty())
        postRun();
}

bool active() {
    return !g_waits.empty();
}

bool holds(const QObject* object) {
    if (g_waits.empty())
        return false;
    const QObject* modal = g_waits.back();
    if (!modal)
        return true;
    for (const QObject* o = object; o; o = o->parent())
        if (o == modal)
            return false;
    return true;
}

void whenIdle(QObject* context, const QString& key, std::function<void()> work) {
    if (!context)
        context = QCoreApplication::instance();
    if (g_waits.empty()) {
        Guard::run(work);
        return;
    }
    for (const Pending& p : g_pending)
        if (p.context == context && p.key == key)
            return;
    g_pending.push_back({context, key, std::move(work)});
}

void cancel(const QObject* context, const QString& key) {
    std::erase_if(g_pending, [&](const Pending& p) { return p.context == context && p.key == key; });
}

int pending() {
    return static_cast<int>(g_pending.size());
}

} // namespace Busy
