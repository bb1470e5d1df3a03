#pragma once
// Every piece of the outside world that the program's code can run without, or that a test replaces, in one
// place: the user (UI seam), the clock, the keyboard, the USB cutter link and device list, the CUPS
// destinations, a canvas's popup menus, and what the nest code needs of the main window. An empty member stands
// for the program's own. The test harness resets the whole set before every test; a test sets the members it
// needs (`Seams::active().clock = [] { return when; };`). New outside pieces (file pickers, timers) join here.
// Main thread only.
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CutterTransport;
class QAction;
class QMenu;
class QPoint;
class QUrl;
namespace Ui {
class Seam;
}
namespace UsbEnumerators {
class Enumerator;
}

struct SeamSet {
    // Message boxes, questions, modal windows and the debug log (not owned); none: the program's (platform/Ui.h).
    Ui::Seam* ui = nullptr;
    // The time of everything the program stamps or schedules (Clock::now); none: the local time.
    std::function<QDateTime()> clock;
    // Whether a Shift key is down (Keyboard::ShiftKey); none: asks the window system.
    std::function<bool()> shiftKey;
    // A new, unconnected USB link to a cutter (CutterTransports::create); none: libusb.
    std::function<std::unique_ptr<CutterTransport>()> cutterTransport;
    // The USB devices present (UsbEnumerators::create); none: libusb.
    std::function<std::unique_ptr<UsbEnumerators::Enumerator>()> usbEnumerator;
    // The CUPS destination names, nullopt when the scheduler cannot be asked (CupsDestinations::names); none:
    // libcups.
    std::function<std::optional<QStringList>()> cupsDestinations;
    // Runs a canvas's contextual menu at a global position and answers the chosen item, nullptr for none
    // (Canvas); none: the menu on the screen.
    std::function<QAction*(QMenu& menu, const QPoint& globalPos)> popupMenu;

    // What the nest code needs of the main window (geometry/WindowSeam.h); the main window sets these.
    // A blank, fully transparent picture of w × h points at the window's display density.
    std::function<QImage(int w, int h)> bitmapForCaching;
    // The window's display density now (device pixels per point), which its pictures come at; it changes when
    // the window moves to another screen. None: 1.
    std::function<double()> displayDensity;
    // Puts a text into the main window's film-length field (whose change handler then sets the film length).
    std::function<void(const QString& text)> setFilmLengthText;
    // Called after every overlap check.
    std::function<void()> refreshCutButton;
    // The main window's mode switch (WindowMain::ShowAdvancedSimple), given the word of the mode being left;
    // reading the preferences calls it for a stored mode. None: only Module1::Advanced and setting change.
    std::function<void(const QString& leaving)> showAdvancedSimple;

    // The program's pictures by name (dialogs/Pictures.h: each is asked for once and held); none: the program's
    // resources. A null image is a picture that cannot be had.
    std::function<QImage(const QString& name)> picture;

    // Told where each write of the preferences file stands (tests interrupt a write with it).
    std::function<void(SafeFile::Stage)> prefsWriteObserver;
    // The running executable as the updater sees it (Rore::ExecutableFile); none: the application object's.
    std::function<QString()> updaterExecutableFile;
    // Told when the updater has written its install script, before the script is started (tests change what the
    // script will find at that point).
    std::function<void(const QString& scriptPath)> installScriptWritten;
    // Opens an address in the user's web browser (Ui::ShowURL); none: the desktop's browser.
    std::function<void(const QUrl& url)> showURL;
};

namespace Seams {
// The set in force.
SeamSet& active();
// Every member back to the program's own.
void reset();
} // namespace Seams

namespace Clock {
// The program's time: the local time unless the seams give another.
QDateTime now();
} // namespace Clock
