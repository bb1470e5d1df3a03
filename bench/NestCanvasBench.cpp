// The nest canvas as the user waits for it, shown at a virtual display of the benchmark's own:
//  - a drag step with 50 placed templates of 1,000 vertices: from the pointer's move at the X server (XTest, the
//    button held over a selected template) to the canvas's paint done and its pixels at the server, beside the
//    same step's logic alone (the candidate array and the border check);
//  - the paint of the shown canvas with 200 placed templates of 1,000 vertices, to its pixels at the server,
//    beside the same pictures drawn straight onto an image.
// The 95th percentile of each must stay within a 16 ms frame (a frame in twenty may be late), measured over more
// samples than the comparisons take, so that it is not merely the largest or second largest of a few. Without a display
// the same steps run in the widget offscreen (mouse events sent to it, the paint rendered onto an image); those rows
// say so.
#include "bench/support/Painted.h"
#include "bench/support/RoundNest.h"
#include "bench/support/SideBySide.h"
#include "bench/support/VirtualDisplay.h"
#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"
#include "nesting/NestState.h"
#include "nesting/windows/DragCanvas.h"
#include "templates/PLTUtilities.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cmath>
#include <optional>

namespace {

// A round template of the given vertices around (cx, cy), drawn at the nest's scale.
TemplateRef roundTemplate(double cx, double cy, double radius, int vertices, bool selected) {
    TemplateRef t = RoundNest::roundTemplate(cx, cy, vertices, radius);
    if (selected)
        t = t->SelectTemplate(true);
    t->Draw(PLTUtilities::DrawingScale);
    t->HasOutline();
    return t;
}

// count templates in rows across a 60-inch film; every seventh one selected.
RefArray<TemplateRef> nest(int count, int vertices) {
    RefArray<TemplateRef> out;
    const int rows = 10;
    for (int i = 0; i < count; ++i) {
        const int row = i % rows, col = i / rows;
        out.append(roundTemplate(3100 + 6200.0 * col, 3100 + 5800.0 * row, 2800, vertices, i % 7 == 3));
    }
    return out;
}

void openNest() {
    PLTUtilities::resetState();
    PLTUtilities::NestPanelOpened();
    PLTUtilities::FilmWidthText("60", false);
    PLTUtilities::CheckLength(60960);
}

// The middle of a placed template in canvas pixels (the nest is drawn at 100 units a pixel, unscrolled).
QPoint middleOf(const TemplateRef& t) {
    return {int((t->Left + t->Width / 2) / 100), int((t->Top + t->Height / 2) / 100)};
}

// The program's samples and the reference's.
struct Timed {
    Bench::Samples program, reference;
};

// The drag step's logic alone: the selection moved by a pixel, checked against the film's border.
std::function<double()> logicStep() {
    auto logicNest = std::make_shared<RefArray<TemplateRef>>(PLTUtilities::PLTO.copy());
    return [logicNest] {
        return Bench::timeMs([&] {
            RefArray<TemplateRef> candidate;
            for (const TemplateRef& t : *logicNest)
                candidate.append(t->Selected ? t->AdjustPosition(100, 0) : t);
            if (PLTUtilities::BorderCheck(candidate))
                *logicNest = candidate;
        });
    };
}

using Bench::PaintCounter;

// Runs the event loop until done() holds; a display that never answers stops the benchmark.
template <class F> void waitFor(F&& done, const char* what) {
    Bench::waitFor(std::forward<F>(done), std::string("the canvas: ") + what);
}

// A shown canvas on its own window, exposed and painted once.
void showAndWait(DragCanvas& canvas, PaintCounter& counter) {
    canvas.show();
    waitFor([&] { return canvas.windowHandle() && canvas.windowHandle()->isExposed() && counter.paints > 0; },
            "the window was not exposed");
}

// The pointer at the X server, moved and pressed as a user's device would (XTest).
class Pointer {
public:
    explicit Pointer(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        int event, error, major, minor;
        if (!x_ || !XTestQueryExtension(x_, &event, &error, &major, &minor))
            throw std::runtime_error("no XTest at the virtual display");
    }
    ~Pointer() {
        if (x_)
            XCloseDisplay(x_);
    }
    void moveTo(QPoint global) {
        XTestFakeMotionEvent(x_, -1, global.x(), global.y(), CurrentTime);
        XFlush(x_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(x_, 1, down ? True : False, CurrentTime);
        XFlush(x_);
    }

private:
    Display* x_;
};

// The drag at the display, set up once for all the rows (and their measurements again): one window, the button
// pressed once and held. (A second window pressed after the first had its release missed its press now and then.)
class DragAtDisplay {
public:
    explicit DragAtDisplay(const std::string& display)
        : nest_((openNest(), PLTUtilities::PLTO = nest(50, 1000), Nesting::Nest::instance())), canvas_(nest_),
          counter_(canvas_), pointer_(display) {
        canvas_.resize(905, 665);
        showAndWait(canvas_, counter_);
        // The button goes down on a selected template, and the first movement builds the ghost. The pointer comes
        // onto the template from beside it, so the canvas surely has it before the button goes down.
        first_ = PLTUtilities::PLTO[3];
        at_ = canvas_.mapToGlobal(middleOf(first_));
        pointer_.moveTo(at_ - QPoint(5, 5));
        pointer_.moveTo(at_);
        waitFor([&] { return counter_.moves > 0; }, "the pointer did not reach the canvas");
        pointer_.button(true);
        waitFor([&] { return counter_.presses > 0; }, "the press did not arrive");
        x_ = at_.x();
        step(++x_);
    }
    ~DragAtDisplay() {
        pointer_.button(false);
        waitFor([&] { return !canvas_.mouseClick(); }, "the release did not arrive");
    }

    Timed run(int rounds) {
        int direction = 1;
        Bench::Samples widget, logic;
        Bench::alternate(
            Bench::reps(rounds),
            [&] {
                direction = -direction;
                return step(x_ += direction);
            },
            logicStep(), widget, logic);
        // The selection really moves with the pointer, a pixel (100 units) a step, from where it was placed: a step
        // that moved nothing would look fast.
        const qint64 before = PLTUtilities::PLTO[3]->Left;
        step(++x_);
        const qint64 now = PLTUtilities::PLTO[3]->Left;
        if (now != before + 100 || now != first_->Left + 100 * (x_ - at_.x()))
            throw std::runtime_error("the drag did not move the selection");
        return {widget, logic};
    }

private:
    // One step: the pointer moved at the server, until the canvas has painted and its pixels are at the server.
    double step(int x) {
        const int paints = counter_.paints;
        const auto start = Bench::Clock::now();
        pointer_.moveTo({x, at_.y()});
        waitFor([&] { return counter_.paints > paints; }, "a move was not painted");
        QGuiApplication::sync();
        return Bench::msSince(start);
    }

    Nesting::Nest& nest_;
    DragCanvas canvas_;
    PaintCounter counter_;
    Pointer pointer_;
    TemplateRef first_;
    QPoint at_;
    int x_ = 0;
};

// The pictures of the placed templates drawn straight onto an image of the canvas's size.
std::function<double()> picturesAlone(QSize size) {
    auto direct = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    return [direct] {
        return Bench::timeMs([&] {
            direct->fill(Qt::white);
            QPainter p(direct.get());
            for (const TemplateRef& t : PLTUtilities::PLTO)
                p.drawImage(QPointF(t->Left / 100.0, t->Top / 100.0), t->Pic);
        });
    };
}

// The first and the last template's middles are drawn over (their fill is translucent black).
void checkDrawn(const QImage& shown) {
    for (const TemplateRef& t : {PLTUtilities::PLTO[0], PLTUtilities::PLTO[PLTUtilities::PLTO.size() - 1]}) {
        const QPoint middle = middleOf(t);
        if (!shown.rect().contains(middle) || shown.pixel(middle) == QColor(Qt::white).rgb())
            throw std::runtime_error("the paint did not draw the templates");
    }
}

void paintNest() {
    openNest();
    PLTUtilities::FilmWidthText("120", false);
    PLTUtilities::PLTO = nest(200, 1000);
}

Timed paintAtDisplay(int rounds) {
    paintNest();
    DragCanvas canvas(Nesting::Nest::instance());
    canvas.resize(1600, 1000);
    PaintCounter counter(canvas);
    showAndWait(canvas, counter);
    Bench::Samples widget, pictures;
    Bench::alternate(
        Bench::reps(rounds),
        [&] {
            return Bench::timeMs([&] {
                canvas.repaint();
                QGuiApplication::sync();
            });
        },
        picturesAlone(canvas.size()), widget, pictures);
    // What the server shows (kept as a picture for a look when BENCH_SHOTS names a folder).
    const QImage shown = canvas.screen()->grabWindow(canvas.winId()).toImage();
    if (!qEnvironmentVariableIsEmpty("BENCH_SHOTS"))
        shown.save(qEnvironmentVariable("BENCH_SHOTS") + QStringLiteral("/nest-paint-at-display.png"));
    checkDrawn(shown);
    return {widget, pictures};
}

// --- Without a display: the widget offscreen -------------------------------------------------------------------

void send(DragCanvas& canvas, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), canvas.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &e);
}

Timed dragOffscreen(int rounds) {
    openNest();
    PLTUtilities::PLTO = nest(50, 1000);
    DragCanvas canvas(Nesting::Nest::instance());
    canvas.resize(905, 665);
    canvas.show();
    const TemplateRef first = PLTUtilities::PLTO[3];
    const QPoint at = middleOf(first);
    send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    int x = at.x();
    const auto move = [&](int to) { send(canvas, QEvent::MouseMove, {to, at.y()}, Qt::NoButton, Qt::LeftButton); };
    move(++x);
    const qint64 startLeft = PLTUtilities::PLTO[3]->Left;
    int direction = 1;
    Bench::Samples widget, logic;
    Bench::alternate(
        Bench::reps(rounds),
        [&] {
            direction = -direction;
            return Bench::timeMs([&] { move(x += direction); });
        },
        logicStep(), widget, logic);
    const qint64 before = PLTUtilities::PLTO[3]->Left;
    move(x + 1);
    if (startLeft != first->Left + 100 || PLTUtilities::PLTO[3]->Left != before + 100)
        throw std::runtime_error("the drag did not move the selection");
    return {widget, logic};
}

Timed paintOffscreen(int rounds) {
    paintNest();
    DragCanvas canvas(Nesting::Nest::instance());
    canvas.resize(1600, 1000);
    canvas.show();
    // The widget through its own paint event onto an image (a repaint of a window the offscreen platform never
    // exposes would draw nothing).
    QImage painted(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    Bench::Samples widget, pictures;
    Bench::alternate(
        Bench::reps(rounds),
        [&] {
            return Bench::timeMs([&] {
                painted.fill(Qt::white);
                canvas.render(&painted);
            });
        },
        picturesAlone(canvas.size()), widget, pictures);
    checkDrawn(painted);
    return {widget, pictures};
}

// Samples of the rows held to a frame: the 95th percentile of 101 is the sixth largest, of 61 the fourth.
constexpr int kBudgetDrags = 101, kBudgetPaints = 61;

} // namespace

int main(int argc, char** argv) {
    const Bench::VirtualDisplay display;
    display.useForQt();
    QApplication app(argc, argv);
    const std::string name = display.name();
    std::optional<DragAtDisplay> atDisplay;
    if (display)
        atDisplay.emplace(name);
    const auto drag = [&](int rounds) { return atDisplay ? atDisplay->run(rounds) : dragOffscreen(rounds); };
    const auto paint = [&](int rounds) { return display ? paintAtDisplay(rounds) : paintOffscreen(rounds); };
    std::string dragPath = "nest drag step, 50 x 1000 vertices, ", paintPath = "nest paint, 200 x 1000 vertices, ";
    dragPath.append(display ? "at a virtual display, pointer move to paint at the server"
                            : "offscreen (no virtual display), move event to repaint asked");
    paintPath.append(display ? "at a virtual display, shown widget to its pixels at the server"
                             : "offscreen (no virtual display)");
    Bench::measured([&] {
        const Timed t = drag(41);
        return Bench::timeRow(dragPath + ", vs logic alone", t.program, t.reference);
    });
    Bench::measured([&] { return Bench::budgetRow95(dragPath, drag(kBudgetDrags).program, 16.0); });
    Bench::measured([&] {
        const Timed t = paint(21);
        return Bench::timeRow(paintPath + ", vs pictures alone", t.program, t.reference);
    });
    Bench::measured([&] { return Bench::budgetRow95(paintPath, paint(kBudgetPaints).program, 16.0); });
    return 0;
}
