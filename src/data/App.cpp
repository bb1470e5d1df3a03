// The application object's own state, its version data and the quit request.
#include "data/App.h"

#include "platform/ModuleState.h"
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace App {

namespace {
void resetState() {
    Astage.clear();
    db.reset();
    mPrefFolder.clear();
    UpdateInitiater.reset();
    upgMenu = false;
    quitRequested = false;
}
const bool registered = (ModuleState::registerReset(&resetState), true);
} // namespace

QString Version() {
    return QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion);
}

QDateTime BuildDateTime() {
    return QDateTime::fromSecsSinceEpoch(BuildInstant, Qt::LocalTime);
}

void Log(const QString& message) {
    Ui::debugLog(message);
}

void Quit() {
    quitRequested = true;
    // Queued, so that the step asking for it finishes first. Every running event loop ends, the nested ones of
    // a download or a message box included, and none starts again until the main loop has returned; the
    // shut-down then runs in order. (QCoreApplication::quit would close the windows first and could be
    // refused by one of them.)
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace App
