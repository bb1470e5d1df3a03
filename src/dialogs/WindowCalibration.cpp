/*
 * Puts up a single window that offers the stored film widths and sends the chosen one to the
 * cutter. The constructor lays out the controls from a form table and then raises their Open
 * events, which is when the popup gets its rows from the database. The popup is the only place the
 * choice is kept: Cut reads it back from there at each press and hands it to
 * Cutting::CalibrationCut, and Done clears it before the window closes.
 */
#include "dialogs/WindowCalibration.h"

#include "cutting/CalibrationCut.h"
#include "data/windows/AppControls.h"
#include "dialogs/MainMenuBar.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/OneWindow.h"
#include "platform/widgets/PopupMenu.h"

namespace {
// Shared by instance() and exists(), so both speak of the same window; it is private to this
// source file.
OneWindow<WindowCalibration> g_window;
} // namespace

WindowCalibration* WindowCalibration::instance() {
    return g_window.instance([] { return new WindowCalibration(); });
}

bool WindowCalibration::exists() {
    return g_window.exists();
}

WindowCalibration::WindowCalibration() {
    setObjectName(QStringLiteral("WindowCalibration"));
    MainMenuBar::instance().installOn(*this);
    ApplyProperties({{"Title", "Calibration"},
                     {"Width", 250},
                     {"Height", 130},
                     {"MinimumWidth", 64},
                     {"MinimumHeight", 64},
                     {"MaximumWidth", 560},
                     {"MaximumHeight", 160},
                     {"Resizeable", false},
                     {"Type", 8},
                     {"HasCloseButton", true},
                     {"HasMinimizeButton", true},
                     {"HasMaximizeButton", true},
                     {"HasFullScreenButton", false},
                     {"FullScreen", false},
                     {"DefaultLocation", 0},
                     {"HasBackgroundColor", false},
                     {"MenuBarVisible", true},
                     {"Visible", true}});
    using W = WindowCalibration;
    // The form ties each handler to its control's event. Label1 has no events, and the popup's
    // rows are not part of the form: its Open handler reads them.
    const Form<W> form = {
        {.name = "PopupMenuWidth",
         .kind = "PopupMenu",
         .left = 102,
         .top = 32,
         .width = 100,
         .height = 20,
         .properties = {{"SelectedRowIndex", 0}, {"TabIndex", 0}},
         .events = {on("Open", &Control::Open, &W::PopupMenuWidth_Open)}},
        {.name = "Label1",
         .kind = "Label",
         .left = 30,
         .top = 33,
         .width = 60,
         .height = 20,
         .properties = {{"Text", "Width"},
                        {"TextAlignment", 3},
                        {"Multiline", false},
                        {"Selectable", false},
                        {"TextColor", QColor(0, 0, 0)},
                        {"TabIndex", 1}}},
        {.name = "PushButtonCut",
         .kind = "PushButton",
         .left = 150,
         .top = 90,
         .width = 80,
         .height = 20,
         .properties = {{"Caption", "Cut"}, {"Default", true}, {"TabIndex", 2}},
         .events = {on("Action", &PushButton::Action, &W::PushButtonCut_Action)}},
        {.name = "PushButtonCancel",
         .kind = "PushButton",
         .left = 58,
         .top = 90,
         .width = 80,
         .height = 20,
         .properties = {{"Caption", "Done"}, {"Cancel", true}, {"TabIndex", 3}},
         .events = {on("Action", &PushButton::Action, &W::PushButtonCancel_Action)}},
    };
    // The controls must exist before the Open events are raised, because PopupMenuWidth_Open looks
    // its popup up by name.
    FormBuilder::build(*this, form);
    RaiseOpenEvents();
}

// The name must match the one in the form table, since the lookup goes by that string.
PopupMenu& WindowCalibration::PopupMenuWidth() const {
    return ControlNamed<PopupMenu>(QStringLiteral("PopupMenuWidth"));
}

void WindowCalibration::PopupMenuWidth_Open(PopupMenu&) {
    PopupMenu& popup = PopupMenuWidth();
    App::BuildPopupMenuSQLmatch(popup, QStringLiteral("Widths"), Cutting::CalibrationWidthsQuery());
    // The form's choice, now that there are rows to choose: a width shows, and Cut has something to cut.
    if (popup.RowCount() > 0 && popup.SelectedRowIndex() < 0)
        popup.setSelectedRowIndex(0);
}

// The width is read at the moment of the press. With an empty table the popup has no row to give,
// the width is empty and nothing is sent.
void WindowCalibration::PushButtonCut_Action(PushButton&) {
    const QString width = PopupMenuWidth().SelectedRowValue();
    if (!width.isEmpty())
        CalibrationCut(width);
}

void WindowCalibration::PushButtonCancel_Action(PushButton&) {
    PopupMenuWidth().setSelectedRowIndex(-1);
    hide();
    Close();
}

// The Cutting:: prefix is needed: inside the class the bare name means this method, which would
// then call itself without end.
void WindowCalibration::CalibrationCut(const QString& width) {
    // The send waits; the window may be asked to close meanwhile, and closes once it has ended.
    Cutting::CalibrationCut(width);
}
