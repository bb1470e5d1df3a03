// The nest canvas in the real widget (offscreen): one whole drag step (the ghost's move, the border check and the
// repaint request, through a real mouse-move event) with 50 placed templates of 1,000 vertices, beside the same
// step's logic alone (the candidate array and the border check); and a full paint of 200 placed templates through
// the widget's paint event, beside the same pictures drawn straight onto an image. Each must stay within a 16 ms
// frame.
#include "bench/support/RoundNest.h"
#include "bench/support/SideBySide.h"
#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"
#include "nesting/NestState.h"
#include "nesting/windows/DragCanvas.h"
#include "templates/PLTUtilities.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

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

void move(DragCanvas& canvas, int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), canvas.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &e);
}

// The program's samples and the reference's.
struct Timed {
    Bench::Samples program, reference;
};

Timed dragStep() {
    openNest();
    Nesting::Nest& n = Nesting::Nest::instance();
    PLTUtilities::PLTO = nest(50, 1000);
    DragCanvas canvas(n);
    canvas.mMoved = PLTUtilities::EmptyTemplateGroup;
    canvas.resize(905, 665);
    canvas.show();
    // A press on a selected template, then the first movement builds the ghost.
    const TemplateRef first = PLTUtilities::PLTO[3];
    const QPoint at(int((first->Left + first->Width / 2) / 100), int((first->Top + first->Height / 2) / 100));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), canvas.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &press);
    int x = at.x();
    move(canvas, ++x, at.y());
    const qint64 startLeft = PLTUtilities::PLTO[3]->Left;

    int step = 1;
    RefArray<TemplateRef> logicNest = PLTUtilities::PLTO.copy();
    Bench::Samples widget, logic;
    Bench::alternate(
        Bench::reps(41),
        [&] {
            step = -step;
            return Bench::timeMs([&] { move(canvas, x += step, at.y()); });
        },
        [&] {
            return Bench::timeMs([&] {
                RefArray<TemplateRef> candidate;
                for (const TemplateRef& t : logicNest)
                    candidate.append(t->Selected ? t->AdjustPosition(100, 0) : t);
                if (PLTUtilities::BorderCheck(candidate))
                    logicNest = candidate;
            });
        },
        widget, logic);
    // The selection really moves with the pointer, a pixel (100 units) a step: a step that moved nothing would
    // look fast.
    const qint64 before = PLTUtilities::PLTO[3]->Left;
    move(canvas, x + 1, at.y());
    if (startLeft != first->Left + 100 || PLTUtilities::PLTO[3]->Left != before + 100 ||
        canvas.mMoved->Templates.empty())
        throw std::runtime_error("the drag did not move the selection");
    return {widget, logic};
}

Timed paint() {
    openNest();
    PLTUtilities::FilmWidthText("120", false);
    PLTUtilities::PLTO = nest(200, 200);
    DragCanvas canvas(Nesting::Nest::instance());
    canvas.mMoved = PLTUtilities::EmptyTemplateGroup;
    canvas.resize(1600, 1000);
    canvas.show();
    // Both draw onto an image of the canvas's size: the widget through its own paint event (a repaint of a
    // window the offscreen platform never exposes would draw nothing), the reference straight.
    QImage direct(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    QImage painted(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    Bench::Samples widget, pictures;
    Bench::alternate(
        Bench::reps(21),
        [&] {
            return Bench::timeMs([&] {
                painted.fill(Qt::white);
                canvas.render(&painted);
            });
        },
        [&] {
            return Bench::timeMs([&] {
                direct.fill(Qt::white);
                QPainter p(&direct);
                for (const TemplateRef& t : PLTUtilities::PLTO)
                    p.drawImage(QPointF(t->Left / 100.0, t->Top / 100.0), t->Pic);
            });
        },
        widget, pictures);
    // The first and the last template's middles are drawn over (their fill is translucent black).
    for (const TemplateRef& t : {PLTUtilities::PLTO[0], PLTUtilities::PLTO[PLTUtilities::PLTO.size() - 1]}) {
        const QPoint middle(int((t->Left + t->Width / 2) / 100), int((t->Top + t->Height / 2) / 100));
        if (!painted.rect().contains(middle) || painted.pixel(middle) == QColor(Qt::white).rgb())
            throw std::runtime_error("the paint did not draw the templates");
    }
    return {widget, pictures};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::measured([] {
        const Timed t = dragStep();
        return Bench::timeRow("nest drag step, 50 x 1000 vertices, widget vs logic alone", t.program, t.reference);
    });
    Bench::measured(
        [] { return Bench::budgetRow("nest drag step, 50 x 1000 vertices, widget", dragStep().program, 16.0); });
    Bench::measured([] {
        const Timed t = paint();
        return Bench::timeRow("nest paint, 200 templates, widget vs pictures alone", t.program, t.reference);
    });
    Bench::measured([] { return Bench::budgetRow("nest paint, 200 templates, widget", paint().program, 16.0); });
    return 0;
}
