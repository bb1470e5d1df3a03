/*
 * Keeps the film's size in step with its text fields and puts the nest's properties in their
 * opening or initial state. Film width goes from text straight into WidthBoundary. A length goes
 * to the main window's field when there is one; otherwise SetFilmLengthText converts it through
 * FilmLengthEntered.
 */
#include "nesting/NestState.h"

#include "data/WindowMainHost.h"
#include "geometry/TemplateGroup.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"

#include <cmath>

namespace PLTUtilities {

namespace {
QString g_filmLengthText = QStringLiteral("60");
} // namespace

void resetState() {
    PLTO = RefArray<TemplateRef>();
    PLTOC = RefArray<TemplateRef>();
    Zoom = 1;
    WidthBoundary = 0;
    LengthBoundary = 0;
    mXScroll = 0;
    mYScroll = 0;
    Nesting = false;
    nsetting.clear();
    EmptyTemplate.reset();
    DropData.clear();
    g_filmLengthText = QStringLiteral("60");
}

namespace {
// Runs during static initialisation; the comma expression only gives the call a constant to live
// in.
const bool registered = (ModuleState::registerReset(&resetState), true);
}

void NestPanelOpened() {
    EmptyTemplate = Template::Create(RefArray<CutPath>());
    EmptyTemplateGroup = TemplateGroup::Create(RefArray<TemplateRef>());
    DrawingScale = 100.0;
    Zoom = 1;
}

QString FilmWidthText(const QString& text, bool changed) {
    QString shown = text;
    if (changed && Text::val(text) > MaxFilmWidthInches)
        shown = QString::number(MaxFilmWidthInches);
    // Whole inches only; a value beyond any film (only possible on open) is held at the widest film.
    const double inches = std::trunc(qBound(-double(MaxFilmWidthInches), Text::val(shown), double(MaxFilmWidthInches)));
    // A text of "60.7" counts as 60 inches: 60 * 1016 - 508 = 60452.
    WidthBoundary = static_cast<qint64>(inches) * UnitM - PinchRollerWidth;
    return shown;
}

QString FilmLengthText() {
    if (WindowMainHost* host = WindowMainHost::current())
        return host->filmLengthText();
    return g_filmLengthText;
}

void SetFilmLengthText(const QString& text) {
    // Kept even when a window takes the text, so FilmLengthText can still answer once no window
    // exists.
    g_filmLengthText = text;
    if (WindowMainHost* host = WindowMainHost::current()) {
        host->setFilmLengthText(text);
        return;
    }
    FilmLengthEntered(text);
}

void FilmLengthEntered(const QString& text) {
    LengthBoundary = Text::val(text) * UnitM;
}

void RefreshCutButton() {
    if (WindowMainHost* host = WindowMainHost::current())
        host->refreshCutButton();
}

} // namespace PLTUtilities
