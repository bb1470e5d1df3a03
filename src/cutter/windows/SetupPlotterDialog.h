#pragma once
// The panel on which the user chooses the cutter, hosted as a modal dialog (DialogUtilities::Host): a label,
// the device list and the buttons "Select", "Cancel" and "Advanced". Its handlers end the dialog with the
// answer in DialogReturn (see cutter/SetupAnswer.h):
//   Select, or a double-click in the list   the setup's result for the selected row ("cancel" without one)
//   Cancel                                  "Cancel"
//   Advanced                                "open" (the setup then lists every device)
//   a click with Control held               "Cancel", and the device table is shown instead
// A host closed any other way leaves DialogReturn empty.
#include "dialogs/DialogUtilities.h"

class Label;
class Listbox;
class PushButton;

class SetupPlotterDialog : public DialogContainer {
    Q_OBJECT
public:
    SetupPlotterDialog();

    Listbox& ListboxDevices() const;
    PushButton& PushButtonSelect() const;
    PushButton& PushButtonCancel() const;
    Label& Label1() const;
    PushButton& PushButtonDetect() const;

    void ListboxDevices_DoubleClick(Listbox& list);
    bool ListboxDevices_CellClick(Listbox& list, int row, int column, int x, int y);
    void PushButtonSelect_Action(PushButton& button);
    void PushButtonCancel_Action(PushButton& button);
    void PushButtonDetect_Action(PushButton& button);
    bool Event_MouseDown(int x, int y) override;

private:
    void Layout();
    void CreateControls();
    // The answer of Select and of a double-click: the setup's result for the list's selected row.
    QString selectRow(Listbox& list);
    // Ends the dialog and shows the device table in its place; the answer is "Cancel".
    bool showDeviceTable();
};
