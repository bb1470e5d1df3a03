// Preloaded into a program under measurement (LD_PRELOAD): once the first paint of the window named in
// BENCH_FIRST_PAINT (a class or object name) has reached the display, writes the moment (the steady clock's
// nanoseconds, in decimal) to the descriptor BENCH_FIRST_PAINT_FD names, when it names one, and ends the process.
// Without that paint within 60 s the process ends with status 3.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// At an X display the pixels are on the screen once the server has handled the request that sent them: a request
// with a reply, sent after them, comes back only then. libxcb is already loaded by the platform plug-in; it is
// looked up rather than linked so that the probe loads nothing the window would not.
void waitForTheServer() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    void* xcb = connection ? ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (!xcb)
        return;
    using Cookie = unsigned int; // xcb_get_input_focus_cookie_t: one sequence number
    auto* ask = reinterpret_cast<Cookie (*)(xcb_connection_t*)>(::dlsym(xcb, "xcb_get_input_focus"));
    auto* answer =
        reinterpret_cast<void* (*)(xcb_connection_t*, Cookie, void**)>(::dlsym(xcb, "xcb_get_input_focus_reply"));
    if (ask && answer)
        std::free(answer(connection, ask(connection), nullptr));
    ::dlclose(xcb);
}

void report(std::chrono::steady_clock::time_point when) {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("BENCH_FIRST_PAINT_FD", &ok);
    if (!ok)
        return;
    const std::string text =
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count()) + '\n';
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QByteArray window) : window_(std::move(window)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() ||
            (window_ != widget->metaObject()->className() && window_ != widget->objectName().toUtf8()))
            return false;
        done_ = true;
        // The paint this event starts runs first, then the window's backing store is sent to the display; the
        // timer fires after both.
        QTimer::singleShot(0, [] {
            waitForTheServer();
            report(std::chrono::steady_clock::now());
            std::fflush(nullptr);
            ::_exit(0);
        });
        return false;
    }

private:
    QByteArray window_;
    bool done_ = false;
};

void install() {
    const QByteArray window = qgetenv("BENCH_FIRST_PAINT");
    if (window.isEmpty())
        return;
    bool reported = false;
    const int fd = qEnvironmentVariableIntValue("BENCH_FIRST_PAINT_FD", &reported);
    if (reported)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // not for the programs the window starts
    ::alarm(60);                          // a window that never paints must not hang the benchmark
    ::signal(SIGALRM, [](int) { ::_exit(3); });
    QCoreApplication::instance()->installEventFilter(new FirstPaint(window));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
