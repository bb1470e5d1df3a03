// The film-width field, whose whole inches set the nest's usable width, and the zoom slider and field, which the
// form hides but which keep each other and the nest's zoom in step.
#include "nesting/windows/WindowNest.h"

#include "nesting/Nest.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// The whole number a text begins with, toward zero, held inside the int range.
int wholeNumber(const QString& text) {
    const double v = std::trunc(Text::val(text));
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

} // namespace

void WindowNest::TextFieldWidth_Open(TextField& f) {
    Nesting::Nest::instance().filmWidthEntered(f.Text(), false);
    CanvasRulerWidth().Invalidate(true);
    CanvasNest().Invalidate(true);
}

void WindowNest::TextFieldWidth_TextChange(TextField& f) {
    // A width over 120 inches shows as "120"; setting it raises this handler again, which finds it in line. The
    // overlap marks wait for the next change of the nest.
    const QString shown = Nesting::Nest::instance().filmWidthEntered(f.Text(), true);
    if (shown != f.Text()) {
        f.setText(shown);
        return;
    }
    CanvasRulerWidth().Invalidate(true);
    // The film's far edge moved: the canvas sizes its bars for it and repaints.
    CanvasNest().NestChanged();
}

void WindowNest::ZoomSlider_ValueChanged(Slider& s) {
    TextFieldZoom().setText(QString::number(s.Value()));
    Nesting::Nest::instance().setZoom(s.Value());
    // The bars' extents are pixels of the zoom in force: the canvas sizes them anew and repaints.
    CanvasNest().NestChanged();
    CanvasRulerWidth().Invalidate(false);
    CanvasRulerLength().Invalidate(false);
}

void WindowNest::TextFieldZoom_TextChange(TextField& f) {
    // The slider keeps the value within its range; its own handler changes the zoom.
    ZoomSlider().setValue(wholeNumber(f.Text()));
}
