// The scroll bars and the rulers around the nest canvas. A bar's value is a distance in canvas pixels; each
// change moves the nest's offset by the bar's movement since the change last applied (recorded on the canvas),
// never recomputed from the value, so an offset reset elsewhere becomes the next base.
#include "nesting/windows/WindowNest.h"

#include "nesting/Nest.h"
#include "platform/Text.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kUnit = double(Nesting::Nest::kUnitsPerInch);
constexpr double kPinch = double(Nesting::Nest::kPinchRollerWidth);

// Int of the Part's formulas: toward zero, held inside the int range.
int truncated(double v) {
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return int(
        std::clamp(std::trunc(v), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// One family of marks: indices first..last at position(index), each `length` long. The positions rise with the
// index, so the family ends at the first one past the picture: a long film at a large zoom costs no more than
// the ruler's own length.
template <class Position>
void addFamily(std::vector<RulerMark>& marks, qint64 first, qint64 last, int length, int extent, Position position) {
    for (qint64 i = first; i <= last; ++i) {
        const int at = position(double(i));
        if (at >= extent)
            break;
        if (at >= 0)
            marks.push_back({at, length});
    }
}

// The band over rows (columns) 0 to end, held inside the picture; -1 for none.
int bandEnd(double end, int extent) {
    if (!(end >= 0))
        return -1;
    return std::min(truncated(end), extent - 1);
}

// Pixels per plotter unit of the nest's view: the canvas and both rulers draw with it.
double viewScale() {
    const Nesting::Nest& nest = Nesting::Nest::instance();
    return nest.drawingScale() > 0 ? nest.zoom() / nest.drawingScale() : 0.0;
}

QImage transparentPicture(int w, int h) {
    QImage picture(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

} // namespace

RulerMarks WidthRulerMarks(qint64 widthBoundary, int inches, double f, int size, int extent) {
    RulerMarks out;
    out.bandEnd = bandEnd(std::floor(double(widthBoundary) * f) + 1, extent);
    const qint64 n = inches;
    auto& m = out.marks;
    // The foot and inch marks count from the film's edge, PinchRollerWidth before the nest's y = 0; the finer
    // families are offset by 2, 4 and 8 times that, a whole number of their spacings, so all share one grid.
    addFamily(m, 1, (n + 1) / 12, int(std::floor(0.875 * size)), extent,
              [f](double j) { return truncated((12 * j * kUnit - kPinch) * f); });
    addFamily(m, 1, n, int(std::floor(0.5 * size)), extent,
              [f](double k) { return truncated((k * kUnit - kPinch) * f); });
    addFamily(m, 1, 2 * n, int(std::floor(0.25 * size)), extent,
              [f](double l) { return truncated((l * kUnit * 0.5 - 2 * kPinch) * f); });
    if (100 * f > 1)
        addFamily(m, 2, 4 * n, int(std::floor(0.125 * size)), extent,
                  [f](double q) { return truncated((q * kUnit * 0.25 - 4 * kPinch) * f); });
    if (100 * f > 2)
        addFamily(m, 4, 8 * n, int(std::floor(0.0625 * size)), extent,
                  [f](double e) { return truncated((e * kUnit * 0.125 - 8 * kPinch) * f); });
    return out;
}

RulerMarks LengthRulerMarks(double lengthBoundary, double s, int size, int extent) {
    RulerMarks out;
    const double inches = std::floor(lengthBoundary / 1016.0);
    if (!std::isfinite(inches) || inches < 0)
        return out;
    // The marks stop at the picture's end, so a film of any length draws at most the ruler's length of them.
    const qint64 n = qint64(std::min(inches, 1e12));
    out.bandEnd = bandEnd(std::floor(double(n) * kUnit * s), extent);
    auto& m = out.marks;
    addFamily(m, 0, n / 12, int(std::floor(0.875 * size)), extent,
              [s](double j) { return truncated(std::floor(s * kUnit * j * 12)); });
    addFamily(m, 0, n, int(std::floor(0.5 * size)), extent, [s](double k) { return truncated(k * kUnit * s); });
    addFamily(m, 0, 2 * n, int(std::floor(0.25 * size)), extent,
              [s](double l) { return truncated(std::floor(s * kUnit * 0.5 * l)); });
    if (100 * s > 1)
        addFamily(m, 0, 4 * n, int(std::floor(0.125 * size)), extent,
                  [s](double q) { return truncated(std::floor(s * kUnit * 0.25 * q)); });
    if (100 * s > 2)
        addFamily(m, 0, 8 * n, int(std::floor(0.0625 * size)), extent,
                  [s](double e) { return truncated(std::floor(s * kUnit * 0.125 * e)); });
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Scroll bars

void WindowNest::VerticalScrollBar_ValueChanged(ScrollBar& bar) {
    Nesting::Nest& nest = Nesting::Nest::instance();
    DragCanvas& canvas = CanvasNest();
    const int d = int(canvas.mVerticalScrollBarLast - bar.Value());
    nest.setScroll(nest.scrollX(), nest.scrollY() + d);
    canvas.Scroll(0, d);
    canvas.mVerticalScrollBarLast = bar.Value();
    // The ruler follows by the same difference, not one of its own record.
    Canvasbase& ruler = CanvasRulerWidth();
    ruler.Scroll(0, d);
    ruler.mVerticalScrollBarLast = bar.Value();
}

bool WindowNest::VerticalScrollBar_MouseWheel(ScrollBar& bar, int, int, int, int deltaY) {
    // A notch moves the bar as far as the same notch over the nest: the desktop's wheel lines of the bar's step.
    // The value stays within the bar's range; the change scrolls through ValueChanged.
    const qint64 step = qint64(std::max(1, QApplication::wheelScrollLines())) * std::max(1, bar.LineStep());
    const qint64 value = qint64(bar.Value()) + qint64(deltaY) * step;
    bar.setValue(int(std::clamp<qint64>(value, bar.MinimumValue(), bar.MaximumValue())));
    return true;
}

void WindowNest::HorizontalScrollBar_ValueChanged(ScrollBar& bar) {
    Nesting::Nest& nest = Nesting::Nest::instance();
    DragCanvas& canvas = CanvasNest();
    const int d = int(canvas.mHorizontalScrollBarLast - bar.Value());
    nest.setScroll(nest.scrollX() + d, nest.scrollY());
    canvas.Scroll(d, 0);
    canvas.mHorizontalScrollBarLast = bar.Value();
    Canvasbase& ruler = CanvasRulerLength();
    ruler.Scroll(d, 0);
    ruler.mHorizontalScrollBarLast = bar.Value();
}

// ---------------------------------------------------------------------------------------------------------
// Rulers: a black band over the film, white marks from the edge next to the nest, nothing kept between paints

void WindowNest::CanvasRulerWidth_Paint(Canvasbase&, Graphics& g, const QVector<QRect>&) {
    const Nesting::Nest& nest = Nesting::Nest::instance();
    const int w = g.Width();
    QImage picture = transparentPicture(w, g.Height());
    // The film's width in whole inches, as typed (60.9 marks 60).
    const double typed = std::trunc(Text::val(TextFieldWidth().Text()));
    const int inches = int(std::clamp(typed, -1.0, 1e6));
    const RulerMarks marks = WidthRulerMarks(nest.widthBoundary(), inches, viewScale(), w, picture.height());
    {
        QPainter p(&picture);
        if (marks.bandEnd >= 0)
            p.fillRect(0, 0, picture.width(), marks.bandEnd + 1, Qt::black);
        p.setPen(Qt::white);
        for (const RulerMark& mark : marks.marks)
            p.drawLine(w - mark.length, mark.at, w - 1, mark.at);
    }
    g->drawImage(0, nest.scrollY(), picture);
    // The caption stays where it is and reads down the ruler.
    QFont font = fontFor(QStringLiteral("System"), 12, QApplication::font());
    font.setBold(true);
    g->save();
    g->setFont(font);
    g->setPen(Qt::white);
    g->translate(4, 20);
    g->rotate(90.0);
    g->drawText(0, 0, QStringLiteral("Width"));
    g->restore();
}

bool WindowNest::CanvasRulerWidth_MouseDown(Canvasbase& ruler, int x, int y) {
    ruler.mOldX = x;
    ruler.mOldY = y;
    return true;
}

void WindowNest::CanvasRulerWidth_MouseDrag(Canvasbase&, int, int) {}

bool WindowNest::CanvasRulerWidth_MouseWheel(Canvasbase&, int, int, int, int) {
    return false;
}

void WindowNest::CanvasRulerLength_Paint(Canvasbase&, Graphics& g, const QVector<QRect>&) {
    const Nesting::Nest& nest = Nesting::Nest::instance();
    const int h = g.Height();
    QImage picture = transparentPicture(g.Width(), h);
    // The ruler measures along the roll at the canvas's own scale, so its inches stand over the nest's.
    const RulerMarks marks = LengthRulerMarks(nest.lengthBoundary(), viewScale(), h, picture.width());
    {
        QPainter p(&picture);
        if (marks.bandEnd >= 0)
            p.fillRect(0, 0, marks.bandEnd + 1, picture.height(), Qt::black);
        p.setPen(Qt::white);
        for (const RulerMark& mark : marks.marks)
            p.drawLine(mark.at, h - mark.length, mark.at, h - 1);
    }
    g->drawImage(nest.scrollX() - 1, 0, picture);
}

bool WindowNest::CanvasRulerLength_MouseDown(Canvasbase& ruler, int x, int y) {
    ruler.mOldX = x;
    ruler.mOldY = y;
    return true;
}
