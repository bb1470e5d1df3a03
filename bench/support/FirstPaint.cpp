// Preloaded into a program under measurement (LD_PRELOAD): ends the process right after the first paint of the
// window named in BENCH_FIRST_PAINT (a class or object name), so the parent's wall-clock time from start to exit
// is the time to that window's first paint. Without that paint within 60 s the process ends with status 3.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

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
        // The paint this event starts runs first; the timer fires once it is on the window's backing store.
        QTimer::singleShot(0, [] {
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
    ::alarm(60); // a window that never paints must not hang the benchmark
    ::signal(SIGALRM, [](int) { ::_exit(3); });
    QCoreApplication::instance()->installEventFilter(new FirstPaint(window));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
