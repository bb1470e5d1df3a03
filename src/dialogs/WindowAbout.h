#pragma once
// The About window: the logo, the program's name, its release stage and version, its build date and the
// copyright notice. There is at most one: WindowAbout::instance() gives the open one or builds a new one from its
// form (menu bar, window settings, controls, then the labels' Open handlers, which put in the texts known only at
// run time). The About command shows it without waiting for it; a click anywhere in it closes it, and the next
// About command builds it afresh. Nothing else keeps a reference to it.
#include "dialogs/MenuBarItems.h"
#include "platform/widgets/Window.h"

#include <QDateTime>

class Canvas;
class Label;

class WindowAbout : public Window, public MenuBarItems {
    Q_OBJECT
public:
    // The open About window, or a new one built from its form. It is shown by its caller.
    static WindowAbout* instance();
    static bool exists();

    // What the labels show, from the values the application object gives:
    // " " + stage word ("Beta: ", "Alpha: ", "Development: ", none for final or any other code) + "Version: " +
    // major.minor.bug + " (" + non-release + ")".
    static QString VersionText(int stageCode, int major, int minor, int bug, int nonRelease);
    // The executable's name with every ".debug", then every ".exe" removed (letter case as given).
    static QString AppNameText(const QString& executableName);
    // The first ten characters of the instant's text form: its calendar date, yyyy-MM-dd, in the instant's own
    // time zone (the build instant comes in local time).
    static QString BuildDateText(const QDateTime& instant);

    // --- Build steps ---
    void Layout();
    void CreateControls();
    void _CreateControls0();

    // --- The labels' Open handlers ---
    void LabelVersion_Open(Label& label);
    void LabelAppName_Open(Label& label);
    void LabelBuildDate_Open(Label& label);
    void LabelInternalUseNotice_Open(Label& label);

    // --- Controls, found by name ---
    Label& LabelVersion() const;
    Canvas& Canvas1() const;
    Label& LabelCopyrightNotice() const;
    Label& LabelAppName() const;
    Label& LabelBuildDate() const;
    Label& LabelInternalUseNotice() const;

    // --- The window's own events ---
    // Every press is the window's, so its release comes back here and closes the window.
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_Open() override;

private:
    WindowAbout();
};
