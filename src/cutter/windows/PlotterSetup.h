#pragma once
// The plotter setup: the device list shown in the setup dialog, the dialog's answers, and the "Setup Plotter"
// command that turns the user's choice into the current cutter.
#include <QString>

class Listbox;

namespace CutterUtilities {

// Adds one row per entry of USBdevices that the filter shows ("supported": the supported ones, "all": every
// one, letter case ignored; any other filter none), in list order: cells DeviceName, Mfg, VendorID,
// ProductID, and for an entry driven through CUPS the row tag "QueName|URI". The list gets one column fewer
// than widths has pieces, the widths themselves and rows 29 high; from five rows on its vertical scroll bar is
// switched on. The rows the list held stay in front.
void FormatListBoxDevices(Listbox* list, const QString& widths, const QString& filter);

// The selection answer for a row of the device list (see cutter/SetupAnswer.h): "cancel" for row -1, which
// leaves CUPS as it is; otherwise "name|queue|uri|" for a tagged row (CUPS becomes true) or
// "name|vendor|product" with the ids as integers (CUPS becomes false).
QString SelectDevice(Listbox* list, int row);

// Rebuilds the device list (Mac_GetInstalledDevices), then:
//   "open", "detect"    shows the setup dialog, listing the supported devices with the Advanced button
//                       ("open") or every device without it, and processes the dialog's own answer;
//   "PushButtonSelect"  processes answer.
// Processing is ProcessSetupAnswer: a device choice becomes the current cutter. The list argument is not read.
QString SetupPlotter(Listbox* list, const QString& mode, const QString& answer);

} // namespace CutterUtilities

namespace Module1 {

// The "Setup Plotter" command: the setup dialog ("Advanced" shows it again listing every device); a choice's
// CUPS queue is created or updated, the preferences are written and the chosen model's rules loaded. A cancel
// changes nothing. Closing the dialog without an answer counts as choosing the cutter that is current.
void SetupPlotterMethod();

} // namespace Module1
