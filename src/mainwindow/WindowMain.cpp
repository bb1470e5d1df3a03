// The main window itself: its one instance, its settings, its construction from the form, its own events and
// the drawing seam it installs for the nest code.
#include "mainwindow/WindowMain.h"

#include "data/App.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/WindowEULA.h"
#include "nesting/Nest.h"
#include "nesting/windows/WindowNest.h"
#include "platform/Exceptions.h"
#include "platform/widgets/OneWindow.h"
#include "platform/Seams.h"
#include "prefs/Preferences.h"
#include "refresh/Refresh.h"
#include "updater/AppUpdate.h"
#include "updater/UpdateChecker.h"

#include <QAction>
#include <QColor>
#include <QMenuBar>
#include <cmath>

namespace {
OneWindow<WindowMain> g_window;
} // namespace

WindowMain* WindowMain::instance() {
    // The window counts as there from its creation on, so code its Open event runs reaches this same window.
    return g_window.instance([] { return new WindowMain(); },
                             [](WindowMain& w) {
                                 QPointer<WindowMain> window(&w);
                                 w.RaiseOpenEvents();
                                 // The Open event may have ended the program's start (a declined licence).
                                 if (!window)
                                     return;
                                 window->Show();
                                 // The update check starts in the Open event, so its window may have opened
                                 // while the licence was asked. Showing this window raises it over that one,
                                 // which goes back in front.
                                 if (Rore::UpdateWindowHost* host = Rore::updateWindowHost(); host && host->isOpen())
                                     host->bringToFront();
                             });
}

bool WindowMain::exists() {
    return g_window.exists();
}

WindowMain::WindowMain() : MenuBarItems(static_cast<Window&>(*this)) {
    setObjectName(QStringLiteral("WindowMain"));
    Layout();
    CreateControls();
    WindowMainHost::install(this);
}

WindowMain::~WindowMain() {
    // The nest code and the preferences must not draw for, or write into, a window that is gone; nor may the
    // nesting panel, which goes with the window's controls after this.
    WindowMainHost::uninstall(this);
    if (NestingPanel)
        NestingPanel->setHost(nullptr);
}

void WindowMain::Layout() {
    MainMenuBar::instance().installOn(*this);
    ApplyProperties({{"Width", 1330},
                     {"Height", 700},
                     {"MinimumWidth", 1330},
                     {"MinimumHeight", 600},
                     {"MaximumWidth", 2000},
                     {"MaximumHeight", 1200},
                     {"Type", 0},
                     {"Title", QString()},
                     {"HasCloseButton", true},
                     {"HasMaximizeButton", true},
                     {"HasMinimizeButton", true},
                     {"HasFullScreenButton", true},
                     {"Resizeable", true},
                     {"Composite", false},
                     {"MacProcID", 0},
                     {"FullScreen", false},
                     {"DefaultLocation", 2},
                     {"Visible", true},
                     {"HasBackgroundColor", false},
                     {"BackgroundColor", QColor(0xFF, 0xFF, 0xFF)},
                     {"MenuBarVisible", true},
                     {"LiveResize", true}});
}

void WindowMain::CreateControls() {
    // The first part that fails stops the build; its error goes to whoever asked for the window.
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
}

// --- What the logic reaches of this window ---

// Cached template pictures are drawn on this window: made at its display density they stay sharp.
double WindowMain::displayDensity() {
    return std::max<double>(1.0, devicePixelRatioF());
}

QImage WindowMain::bitmapForCaching(int w, int h) {
    const double density = displayDensity();
    QImage picture(static_cast<int>(std::ceil(w * density)), static_cast<int>(std::ceil(h * density)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(density);
    picture.fill(Qt::transparent);
    return picture;
}

QString WindowMain::filmLengthText() {
    return FilmLengthTextField().Text();
}

// The field's own change handler then sets the film length from the text.
void WindowMain::setFilmLengthText(const QString& text) {
    FilmLengthTextField().setText(text);
}

void WindowMain::refreshCutButton() {
    RefreshCutButton();
}

// A mode stored in the preferences switches this window's page when they are read.
void WindowMain::showAdvancedSimple(const QString& leaving) {
    ShowAdvancedSimple(leaving);
}

// ---------------------------------------------------------------------------------------------------------
// The window's own events

void WindowMain::Event_Open() {
    SetProperty(QStringLiteral("HasBackgroundColor"), true);
    SetProperty(QStringLiteral("BackgroundColor"), QColor(0xFF, 0xFF, 0xFF));
    // The first tick comes a day after the window opened.
    TimerTemplatePicker_S().setRunMode(2);
    // Each start-up duty stands on its own: one that fails (a damaged reply, a database fault) is reported and
    // the later ones still run, so nothing can skip the licence window or leave the vehicle chooser unfilled.
    QPointer<WindowMain> self(this);
    auto gone = [&self] { return !self || App::quitRequested; };
    Guard::run([] { Module1::UTL_ReadPrefs(); });
    Guard::run([] { Module1::VerifyFilter(); });
    if (Module1::IsOnline) {
        bool checkDue = false;
        Guard::run([&checkDue] { checkDue = Module1::UpdateCheck(); }); // waits
        if (gone())
            return;
        if (checkDue && Module1::IsOnline)
            Guard::run([] { App::CheckUpgrade(false); });
        Guard::run([this] { BuildTypeMenu(); });
        Guard::run([] {
            const QByteArray reply = Module1::UPD_CUT_Get_File(); // waits
            if (App::quitRequested || reply.isEmpty() || Refresh::isFailure(reply))
                return; // the table and the loaded rules stay as they are
            Module1::UPD_DB_UpdateCutterSettings(reply);
            Module1::UTL_CUT_SetCutterSettings();
        });
        if (gone())
            return;
    } else {
        Guard::run([this] { BuildTypeMenu(); });
    }
    if (gone())
        return;
    // The scale controls rest before the window first shows: the user sees none of them while the licence
    // window stands over it.
    Guard::run([this] { EnableDisableScaling(); });
    // The licence window stands over the main window, so the main window shows first.
    Show();
    if (!WindowEULA::AskAtStart(this))
        return; // declined: the program is quitting
    if (!self)
        return;
    ClearFocus();
    CanvasUpdate().Invalidate(true);
}

void WindowMain::Event_Activate() {
    ClearFocus();
}

void WindowMain::Event_Close() {
    App::Quit();
}

bool WindowMain::Event_KeyDown(const QString& key) {
    // Backspace and forward delete remove the nest's selected templates.
    const bool deleteKey = key == QString(QChar(8)) || key == QString(QChar(127));
    if (deleteKey && !Nesting::Nest::instance().empty())
        DeleteSelected();
    return true;
}

bool WindowMain::Event_MouseDown(int, int) {
    ClearFocus();
    return false;
}
