/*
 * Builds the plotter-choice panel from one table of control descriptions and turns each way of
 * leaving it into an answer string given to EndDialog. Select and a double-click share selectRow,
 * which reads the selected row and has the setup process it before the dialog ends. Cancel and
 * Advanced answer with fixed words and touch no cutter state. A click with Control held, on the
 * list or on the panel itself, goes through showDeviceTable. The accessors look controls up by
 * name, so they depend on CreateControls having run.
 */
#include "cutter/windows/SetupPlotterDialog.h"

#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "cutter/windows/CutterSettings.h"
#include "cutter/windows/PlotterSetup.h"

#include "geometry/Keyboard.h"
#include "platform/Text.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"
#include "platform/widgets/Listbox.h"

// The order matters: the open events come last so that whatever reacts to them finds the controls
// already built.
SetupPlotterDialog::SetupPlotterDialog() {
    Layout();
    CreateControls();
    RaiseOpenEvents();
}

void SetupPlotterDialog::Layout() {
    // The controls are placed against these numbers: the list starts at 20 and is 460 wide, so it
    // ends at 480 and leaves 20 on the right, while the button row ends at 262 + 20 = 282 of the
    // 300.
    ApplyProperties(FormDefaults::container({{"Width", 500}, {"Height", 300}, {"Left", 0}, {"Top", 0}}));
    setLocks(Lock::Left | Lock::Top | Lock::Right);
}

void SetupPlotterDialog::CreateControls() {
    using D = SetupPlotterDialog;
    // Holds what the three buttons have in common; only the caption and the tab index differ. The
    // label takes tab index 3, between Cancel (2) and Advanced (4).
    auto button = [](const char* caption, int tabIndex) {
        return FormDefaults::button({{"Visible", true},
                                     {"Cancel", true},
                                     {"ButtonStyle", 0},
                                     {"Caption", QString::fromLatin1(caption)},
                                     {"TabIndex", tabIndex}});
    };
    // Being static, the table is built once, by the first dialog, and reused by later ones, so
    // nothing in it may depend on a single instance. Handlers are therefore given as member
    // pointers, and the instance comes in with the build call.
    static const Form<D> form = {
        {.name = "ListboxDevices",
         .kind = "Listbox",
         .left = 20,
         .top = 48,
         .width = 460,
         .height = 200,
         .locks = Lock::Left | Lock::Top,
         .properties = CutterSettings::deviceList(),
         .events = {on("DoubleClick", &Listbox::DoubleClick, &D::ListboxDevices_DoubleClick),
                    on("CellClick", &Listbox::CellClick, &D::ListboxDevices_CellClick)}},
        {.name = "PushButtonSelect",
         .kind = "PushButton",
         .left = 360,
         .top = 262,
         .width = 120,
         .height = 20,
         .locks = Lock::Left | Lock::Bottom,
         .properties = button("Select", 1),
         .events = {on("Action", &PushButton::Action, &D::PushButtonSelect_Action)}},
        {.name = "PushButtonCancel",
         .kind = "PushButton",
         .left = 228,
         .top = 262,
         .width = 120,
         .height = 20,
         .locks = Lock::Left | Lock::Bottom,
         .properties = button("Cancel", 2),
         .events = {on("Action", &PushButton::Action, &D::PushButtonCancel_Action)}},
        {.name = "Label1",
         .kind = "Label",
         .left = 20,
         .top = 18,
         .width = 460,
         .height = 20,
         .locks = Lock::Left | Lock::Top,
         .properties = FormDefaults::label({{"Visible", true},
                                            {"Text", "Select a Plotter from the list!"},
                                            {"TextAlignment", 2},
                                            {"TextColor", QColor(0, 0, 0)},
                                            {"TabIndex", 3}})},
        {.name = "PushButtonDetect",
         .kind = "PushButton",
         .left = 20,
         .top = 262,
         .width = 74,
         .height = 20,
         .locks = Lock::Left | Lock::Bottom,
         .properties = button("Advanced", 4),
         .events = {on("Action", &PushButton::Action, &D::PushButtonDetect_Action)}},
    };
    FormBuilder::build(*this, form);
}

// The string must equal the .name in the form table. The compiler does not check this, so renaming
// a control means changing both places; the same holds for the four accessors below.
Listbox& SetupPlotterDialog::ListboxDevices() const {
    return ControlNamed<Listbox>(QStringLiteral("ListboxDevices"));
}
PushButton& SetupPlotterDialog::PushButtonSelect() const {
    return ControlNamed<PushButton>(QStringLiteral("PushButtonSelect"));
}
PushButton& SetupPlotterDialog::PushButtonCancel() const {
    return ControlNamed<PushButton>(QStringLiteral("PushButtonCancel"));
}
Label& SetupPlotterDialog::Label1() const {
    return ControlNamed<Label>(QStringLiteral("Label1"));
}
PushButton& SetupPlotterDialog::PushButtonDetect() const {
    return ControlNamed<PushButton>(QStringLiteral("PushButtonDetect"));
}

// SelectDevice also sets the shared CUPS flag for the chosen row, which the double-click handler
// reads afterwards. SetupPlotter then makes the choice current, so the cutter has already changed
// when the caller ends the dialog.
QString SetupPlotterDialog::selectRow(Listbox& list) {
    const QString answer = CutterUtilities::SelectDevice(&list, list.SelectedRowIndex());
    return CutterUtilities::SetupPlotter(&list, QStringLiteral("PushButtonSelect"), answer);
}

// Creates no queue here, unlike the double-click; it only hands the result to the code that showed
// the dialog.
void SetupPlotterDialog::PushButtonSelect_Action(PushButton&) {
    EndDialog(selectRow(ListboxDevices()));
}

void SetupPlotterDialog::ListboxDevices_DoubleClick(Listbox& list) {
    const QString result = selectRow(list);
    // The answer stands before the queue is made: a failure there still leaves the choice readable.
    DialogReturn = result;
    // Both tests are needed: without a selected row CUPS keeps its value from an earlier choice,
    // so it can be true although the result is a cancel.
    if (CutterUtilities::CUPS && !Text::equalsCI(result, QStringLiteral("cancel"))) {
        // Made while the dialog is still up, so a failure message shows over it.
        const QStringList fields = result.split(u'|');
        // An answer of the form "name|queue|uri|" splits into four pieces, the last one empty;
        // pieces 1 and 2 are the queue and the URI. The size test keeps a shorter answer from
        // being indexed past its end.
        if (fields.size() >= 3)
            CutterUtilities::CUPS_AddCutter(fields[1], fields[2]);
    }
    EndDialog(result);
}

void SetupPlotterDialog::PushButtonCancel_Action(PushButton&) {
    EndDialog(QStringLiteral("Cancel"));
}

void SetupPlotterDialog::PushButtonDetect_Action(PushButton&) {
    EndDialog(QStringLiteral("open"));
}

bool SetupPlotterDialog::ListboxDevices_CellClick(Listbox&, int, int, int, int) {
    return showDeviceTable();
}

bool SetupPlotterDialog::Event_MouseDown(int, int) {
    return showDeviceTable();
}

// Both ways out return false, so the two click handlers report the same whether or not the table
// was shown.
bool SetupPlotterDialog::showDeviceTable() {
    if (!Keyboard::ControlKey())
        return false;
    EndDialog(QStringLiteral("Cancel"));
    // The device table runs in its own host inside this handler: the setup that showed this dialog goes on
    // (with "Cancel") only once the table has been closed.
    DialogUtilities::Host(std::make_shared<CutterSettings>());
    return false;
}
