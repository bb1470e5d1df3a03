#pragma once
// Waiting for a widget's paint at the display: a counter of the paint (and mouse) events a widget gets, and a turn
// of the event loop until a condition holds.
#include "bench/support/SideBySide.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace Bench {

// Counts the events a widget gets. A paint counted has been painted once the event loop returns: the filter sees
// the event just before the widget paints, within the same dispatch.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    int paints = 0, presses = 0, moves = 0, releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        presses += e->type() == QEvent::MouseButtonPress;
        moves += e->type() == QEvent::MouseMove;
        releases += e->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

// Runs the event loop until done() holds; a display that never answers within ten seconds stops the benchmark.
template <class F> void waitFor(F&& done, const std::string& what) {
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > 10000)
            throw std::runtime_error("at the display: " + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

} // namespace Bench
