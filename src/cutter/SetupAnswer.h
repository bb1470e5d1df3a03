#pragma once
// The answers of the plotter setup dialog and what a device choice makes of them.
//
// Selection answer (one row of the device list):
//   USB device   "name|vendor id|product id"   (ids as decimal integers)
//   CUPS queue   "name|queue|uri|"
//   no row       "cancel"
// The dialog's other answers are the keywords "Cancel" (its Cancel button, a Control-click) and "open" (its
// Advanced button); a host closed any other way leaves the empty text.
#include <QString>

namespace CutterUtilities {

// Turns a setup answer into the current cutter and answers what the setup goes on with:
//   "cancel", "detect", "open" (any letter case), the empty text and a single field: unchanged, nothing done;
//   two or more fields: a new current cutter replaces mycutter. While CUPS it takes the name and the queue
//   (fields 0 and 1) and the whole text is answered; otherwise the name and the ids (field 2 up to a ":"), each
//   id the number its text begins with, and the name alone is answered.
QString ProcessSetupAnswer(const QString& text);

} // namespace CutterUtilities
