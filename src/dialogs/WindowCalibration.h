#pragma once
// The calibration window: the film widths of table Calibration in a popup, "Cut" to cut the chosen width's
// stored test pattern on the current cutter (Cutting::CalibrationCut), "Done" to put the window away. There is
// at most one; it is not modal. The main window's Calibrate icon opens it:
//
//     WindowCalibration::instance()->Show();
//
// The width list is read from the table when the window is built and not again while it stays open.
#include "platform/widgets/Window.h"

class PopupMenu;
class PushButton;

class WindowCalibration : public Window {
    Q_OBJECT
public:
    // The open calibration window, or a new one built from its form when none is open (not shown yet).
    static WindowCalibration* instance();
    static bool exists();

    PopupMenu& PopupMenuWidth() const;

    // Fills the width list from table Calibration, smallest width first, and shows the first.
    void PopupMenuWidth_Open(PopupMenu& popup);
    // Cuts the chosen width's pattern; nothing without a chosen width.
    void PushButtonCut_Action(PushButton& button);
    // Clears the choice, hides the window and closes it.
    void PushButtonCancel_Action(PushButton& button);
    // The test cut of one width (Cutting::CalibrationCut): waits for the send, tells the user what went wrong.
    void CalibrationCut(const QString& width);

private:
    WindowCalibration();
};
