#pragma once
// The device table: every entry of the device list (CutterUtilities::USBdevices) as it stood when the panel
// opened, eight fields in eight titled columns, and a Close button. Shown hosted, from a Control-click in the
// plotter setup dialog; it changes nothing but its own answer ("Cancel").
#include "dialogs/DialogUtilities.h"

class Listbox;
class PushButton;

class CutterSettings : public DialogContainer {
    Q_OBJECT
public:
    CutterSettings();

    // The device list's values, the same in the setup dialog's list.
    static PropertyList deviceList();

    Listbox& ListboxDevices() const;
    PushButton& PushButtonClose() const;

    void ListboxDevices_Open(Listbox& list);
    void PushButtonClose_Action(PushButton& button);

private:
    void Layout();
    void CreateControls();
};
