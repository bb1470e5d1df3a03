#pragma once
// The program's main window: one instance, created and opened on first use. Its form and its own start arrive
// with the main window's module; this shell gives the window, the shared menu bar, the top banner and the
// film-length field that other modules reach.
#include <QMainWindow>

class QLineEdit;

class WindowMain : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, created and shown on first use.
    static WindowMain* instance();
    // Whether the main window exists now (asking does not create it).
    static bool exists();
    ~WindowMain() override;

    // The top banner, which paints "Plotter Selected: " and the current cutter; update() repaints it.
    QWidget* CanvasBanner() const { return banner_; }
    // What the top banner says: "Plotter Selected: " and the current cutter's DeviceName (nothing after it
    // while no cutter is selected).
    static QString BannerText();
    // The nest's film length in inches (initial text "60"; hidden while nesting is off).
    QLineEdit* FilmLengthTextField() const { return filmLength_; }

    // Runs once, when the window is first created, before it is shown: the window's share of start-up.
    void Event_Open();

private:
    WindowMain();
    QWidget* banner_ = nullptr;
    QLineEdit* filmLength_ = nullptr;
};
