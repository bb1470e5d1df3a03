#pragma once
// What the logic needs of the main window, which lives in the window layer and registers itself here (as the
// update window does with Rore::UpdateWindowHost): pictures made for its screen, its film-length field, its
// nest Cut button and its Simple/Advanced switch. Without a window (start-up, tests of the logic) the callers
// do without: pictures at density 1, the film length kept by the nest, no button, only the mode's values
// change. Main thread only.
#include <QImage>
#include <QString>

class WindowMainHost {
public:
    virtual ~WindowMainHost() = default;
    // A blank, fully transparent picture of w × h points at the window's display density.
    virtual QImage bitmapForCaching(int w, int h) = 0;
    // The window's display density now (device pixels per point); it changes when the window moves to another
    // screen.
    virtual double displayDensity() = 0;
    // The film-length field's text, and a text put into it, whose change handler then sets the film length.
    virtual QString filmLengthText() = 0;
    virtual void setFilmLengthText(const QString& text) = 0;
    // Repaints the nest's Cut button; called after every overlap check.
    virtual void refreshCutButton() = 0;
    // The mode switch (WindowMain::ShowAdvancedSimple), given the word of the mode being left.
    virtual void showAdvancedSimple(const QString& leaving) = 0;

    // The host in force (not owned), nullptr for none. A module reset clears it.
    static WindowMainHost* current();
    static void install(WindowMainHost* host);
    // Clears the host when it is this one (a window that goes away after another took its place leaves it).
    static void uninstall(WindowMainHost* host);
};
