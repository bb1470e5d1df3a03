#pragma once
// Every piece of the outside world that a test replaces, in one place: the user (UI seam), the clock, the
// keyboard, the USB cutter link and device list, the CUPS destinations, a canvas's popup menus, the program's
// pictures. An empty member stands for the program's own. (What the logic needs of the main window is no test
// double: the window registers itself as data/WindowMainHost.) The test harness resets the whole set before every test;
// a test sets the members it needs (`Seams::active().clock = [] { return when; };`). New outside pieces (file pickers,
// timers) join here. Main thread only.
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
class QMimeData;
class QObject;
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
    // Whether an Alt (Option) key is down (Keyboard::AltKey); none: asks the window system.
    std::function<bool()> altKey;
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

    // Runs a drag that starts from source, carrying data with picture at the pointer, until it is dropped or
    // abandoned (DragItem::Drag); none: the window system's drag.
    std::function<void(QObject* source, const QMimeData& data, const QImage& picture)> drag;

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
    // The user whose temporary folders the updater takes for its own (Rore::UpdaterTemporaryFolder); none: the
    // program's effective user.
    std::function<unsigned int()> updaterUserId;
    // Told each folder the updater's removal has opened, before it looks inside (tests swap a folder for a link at
    // that point).
    std::function<void(const QString& folder)> updaterFolderEntered;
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
