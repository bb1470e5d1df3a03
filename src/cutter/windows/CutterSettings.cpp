/*
 * Builds a fixed panel with a table and a Close button, and fills the table once from the shared
 * device list. The constructor sets the panel's size, creates the controls from a declarative
 * form, then raises the open events, which run the handler that adds the columns and rows. The
 * rows are copies of the entries' texts, so later changes to the device list do not show in an
 * open panel.
 */
#include "cutter/windows/CutterSettings.h"

#include "cutter/CutterUtilities.h"
#include "cutter/USBdevice.h"

#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"
#include "platform/widgets/Listbox.h"

#include <array>

CutterSettings::CutterSettings() {
    Layout();
    CreateControls();
    // Must come last: the open handler works on the list box that CreateControls has just made.
    RaiseOpenEvents();
}

void CutterSettings::Layout() {
    ApplyProperties(FormDefaults::container({{"Width", 500}, {"Height", 300}, {"Left", 0}, {"Top", 0}}));
    setLocks(Lock::Left | Lock::Top | Lock::Right);
}

void CutterSettings::CreateControls() {
    using C = CutterSettings;
    // Built once and shared by all panels; this works because the events name member functions,
    // not a particular panel. The button is centred: 210 on the left, 80 wide, 210 on the right
    // make the panel's 500.
    static const Form<C> form = {
        {.name = "ListboxDevices",
         .kind = "Listbox",
         .left = 0,
         .top = 0,
         .width = 500,
         .height = 255,
         .locks = Lock::Left | Lock::Top | Lock::Right,
         .properties = CutterSettings::deviceList(),
         .events = {on("Open", &Control::Open, &C::ListboxDevices_Open)}},
        {.name = "PushButtonClose",
         .kind = "PushButton",
         .left = 210,
         .top = 267,
         .width = 80,
         .height = 20,
         .locks = Lock::Left | Lock::Right | Lock::Bottom,
         .properties = FormDefaults::button(
             {{"Visible", true}, {"Caption", "Close"}, {"Cancel", true}, {"ButtonStyle", 0}, {"TabIndex", 1}}),
         .events = {on("Action", &PushButton::Action, &C::PushButtonClose_Action)}},
    };
    FormBuilder::build(*this, form);
}

PropertyList CutterSettings::deviceList() {
    // One column is just the starting value; ListboxDevices_Open raises it to eight for this
    // table, while the setup dialog sets its own count.
    return FormDefaults::listbox({{"Visible", true},
                                  {"ColumnCount", 1},
                                  {"HasBorder", true},
                                  {"HasVerticalScrollbar", true},
                                  {"DefaultRowHeight", -1},
                                  {"ColumnsResizable", false},
                                  {"AllowRowDragging", false},
                                  {"AllowRowReordering", false},
                                  {"TabIndex", 0}});
}

// Looks the control up by the name given in the form, so the two texts must stay the same.
Listbox& CutterSettings::ListboxDevices() const {
    return ControlNamed<Listbox>(QStringLiteral("ListboxDevices"));
}

PushButton& CutterSettings::PushButtonClose() const {
    return ControlNamed<PushButton>(QStringLiteral("PushButtonClose"));
}

void CutterSettings::ListboxDevices_Open(Listbox& list) {
    // Headings and the fields array below are matched by position alone: a column added or moved
    // in one needs the same change in the other, and in the three counts of 8.
    static const std::array<QString, 8> kHeadings = {QStringLiteral("DeviceName"),  QStringLiteral("Mfg"),
                                                     QStringLiteral("ProductName"), QStringLiteral("QueName"),
                                                     QStringLiteral("SerialNo"),    QStringLiteral("URI/Port"),
                                                     QStringLiteral("VendorID"),    QStringLiteral("ProductID")};
    list.setColumnCount(8);
    list.setHasHeader(true);
    for (int c = 0; c < 8; ++c)
        list.setHeaderAt(c, kHeadings[c]);
    // Every entry as it is stored, in list order; nothing left out, converted or put in place of an empty value.
    for (const auto& d : CutterUtilities::USBdevices) {
        // The row is added empty, and its index is then asked for so that the cells can be filled
        // one by one.
        list.AddRow(QString());
        const int row = list.LastAddedRowIndex();
        // Pointers avoid copying eight strings per device; they point into the entry and are used
        // only within this pass of the loop.
        const std::array<const QString*, 8> fields = {&d->DeviceName, &d->Mfg, &d->ProductName, &d->QueName,
                                                      &d->SerialNo,   &d->URI, &d->VendorID,    &d->ProductID};
        for (int c = 0; c < 8; ++c)
            list.setCellValueAt(row, c, *fields[c]);
    }
}

void CutterSettings::PushButtonClose_Action(PushButton&) {
    // The answer is the same whichever row is selected, so nothing chosen in this table reaches
    // the host.
    EndDialog(QStringLiteral("Cancel"));
}
