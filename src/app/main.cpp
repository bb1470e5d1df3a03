#include "app/AppStartup.h"
#include "platform/Settings.h"
#include "platform/StartHeap.h"
#include "platform/SystemLog.h"
#include "platform/Termination.h"
#include "platform/widgets/EarlyFonts.h"
#include "platform/widgets/Application.h"

#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    Termination::request(); // for work that holds the event loop up: it stops at its next batch
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

// Ctrl-C and SIGTERM quit through the event loop, so the shut-down order (database, installer, checker,
// preferences) runs as for any other quit.
void quitOnTerminationSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
        App::Quit();
    });
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    StartHeap::layOnHugePages();
    EarlyFonts::start();
    GuardedApplication app(argc, argv);
    // The settings file may name another daemon's socket; until here the default or the environment's is used.
    SystemLog::useSocket(Settings::get().systemLogSocket);
    quitOnTerminationSignals(&app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { App::RunReported(&App::Event_Close); });
    // Start-up runs inside the event loop: a quit asked for while it waits (on a download, in a message box)
    // then ends those waits and the program, instead of being lost before the loop has begun.
    bool started = true;
    QTimer::singleShot(0, &app, [&started] {
        started = App::Start(QCoreApplication::arguments());
        if (!started)
            QCoreApplication::exit(1);
    });
    const int code = app.exec();
    App::db.reset();
    return started ? code : 1;
}
