/*
 * Builds the About window and fills its labels with the program's name, version and build date.
 * Construction goes from the window's own properties and menu bar to its controls and then to the
 * Open events, whose handlers replace the placeholder captions. The handlers take their values
 * from App and leave the wording to VersionText, AppNameText and BuildDateText, which depend on
 * their arguments alone. Releasing the mouse in the window hides and closes it.
 */
#include "dialogs/WindowAbout.h"

#include "data/App.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/Pictures.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/OneWindow.h"

#include <QColor>
#include <QFileInfo>

namespace {
// Holds the single About window; instance and exists both go through it.
OneWindow<WindowAbout> g_window;

// What the four labels share besides their place.
PropertyList labelProperties(const QString& text, int fontSize, bool bold, int alignment, bool multiline,
                             int tabIndex) {
    return {{"Text", text},
            {"FontName", QStringLiteral("System")},
            {"FontSize", fontSize},
            {"Bold", bold},
            {"Italic", false},
            {"Underline", false},
            {"TextColor", QColor(Qt::black)},
            {"TextAlignment", alignment},
            {"Multiline", multiline},
            {"Selectable", false},
            {"Tooltip", QString()},
            {"Enabled", true},
            {"Visible", true},
            {"Transparent", true},
            {"TabStop", true},
            {"TabIndex", tabIndex}};
}
} // namespace

// --------------------------------------------------------------------------------------------------------------
// Texts

QString WindowAbout::VersionText(int stageCode, int major, int minor, int bug, int nonRelease) {
    // Any code other than 0, 1 or 2 leaves the stage empty, so such a version carries no stage
    // word. With 2, 3, 1, 4, 7 the result is " Beta: Version: 3.1.4 (7)"; with stage code 5 it is
    // " Version: 3.1.4 (7)". The leading space is there in both cases.
    QString stage;
    if (stageCode == 2)
        stage = QStringLiteral("Beta: ");
    else if (stageCode == 1)
        stage = QStringLiteral("Alpha: ");
    else if (stageCode == 0)
        stage = QStringLiteral("Development: ");
    return QStringLiteral(" ") + stage + QStringLiteral("Version: ") + QString::number(major) + u'.' +
           QString::number(minor) + u'.' + QString::number(bug) + QStringLiteral(" (") + QString::number(nonRelease) +
           u')';
}

// Removes both suffixes wherever they stand in the name, so "Cutter.debug.exe" becomes "Cutter".
// The match is case-sensitive: "Cutter.EXE" stays as it is. A name with neither suffix comes back
// unchanged.
QString WindowAbout::AppNameText(const QString& executableName) {
    QString name = executableName;
    name.replace(QStringLiteral(".debug"), QString());
    name.replace(QStringLiteral(".exe"), QString());
    return name;
}

QString WindowAbout::BuildDateText(const QDateTime& instant) {
    // The text form of a date and time: the date in its first ten characters, then the time of day.
    return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(10);
}

// --------------------------------------------------------------------------------------------------------------
// The one window

WindowAbout* WindowAbout::instance() {
    // What is passed is a way to make the window, not a window, so nothing is constructed merely
    // by preparing the call.
    return g_window.instance([] { return new WindowAbout(); });
}

// Passes no factory, so this can be asked without causing a window to be made.
bool WindowAbout::exists() {
    return g_window.exists();
}

// MenuBarItems keeps only a reference to the window and looks for the menu bar at each call, so it
// can be set up here before Layout has installed the bar. Its accessors raise NilObjectException
// until then.
WindowAbout::WindowAbout() : MenuBarItems(static_cast<Window&>(*this)) {
    setObjectName(QStringLiteral("WindowAbout"));
    // The order matters: the Open handlers write to labels, so the events are raised last, when
    // the controls and their handlers are in place.
    Layout();
    CreateControls();
    RaiseOpenEvents();
}

void WindowAbout::Layout() {
    // The same bar as the main window's, so the menus stay as they are while About is in front.
    MainMenuBar::instance().installOn(*this);
    ApplyProperties({{"Width", 560},
                     {"Height", 236},
                     {"Title", QStringLiteral("About")},
                     {"Type", 8},
                     {"HasCloseButton", true},
                     {"HasMinimizeButton", false},
                     {"HasMaximizeButton", false},
                     {"HasFullScreenButton", false},
                     {"Resizeable", false},
                     {"DefaultLocation", 0},
                     {"MenuBarVisible", true},
                     {"HasBackgroundColor", false},
                     {"BackgroundColor", QColor(Qt::white)},
                     {"Visible", true},
                     {"FullScreen", false},
                     {"Composite", false},
                     {"MacProcID", 0},
                     {"LiveResize", true},
                     {"MinimumWidth", 64},
                     {"MinimumHeight", 64},
                     {"MaximumWidth", 32000},
                     {"MaximumHeight", 32000}});
}

void WindowAbout::CreateControls() {
    _CreateControls0();
}

void WindowAbout::_CreateControls0() {
    // The logo is asked for each time the window is built; without one the canvas stays empty.
    PropertyList canvas = {{"Backdrop", QVariant::fromValue(Pictures::WindowAboutLogo())},
                           {"Enabled", true},
                           {"Visible", true},
                           {"Transparent", true},
                           {"TabStop", true},
                           {"TabIndex", 2},
                           {"AllowFocus", false},
                           {"AllowTabs", false},
                           {"AllowFocusRing", true},
                           {"DoubleBuffer", false},
                           {"Tooltip", QString()}};
    using W = WindowAbout;
    const Form<W> form = {
        {.name = "LabelVersion",
         .kind = "Label",
         .left = 357,
         .top = 146,
         .width = 183,
         .height = 20,
         .properties = labelProperties(QStringLiteral("Version Number"), 0, false, 3, false, 0),
         .events = {on("Open", &Control::Open, &W::LabelVersion_Open)}},
        {.name = "Canvas1", .kind = "Canvas", .left = 20, .top = 20, .width = 520, .height = 85, .properties = canvas},
        {.name = "LabelCopyrightNotice",
         .kind = "Label",
         .left = 20,
         .top = 174,
         .width = 194,
         .height = 42,
         .properties = labelProperties(QStringLiteral("Copyright \u00A9 2026 Sorbane\rAll rights reserved."), 0, false,
                                       0, true, 3)},
        {.name = "LabelAppName",
         .kind = "Label",
         .left = 20,
         .top = 146,
         .width = 282,
         .height = 25,
         .properties = labelProperties(QStringLiteral("Application Name"), 18, true, 0, false, 4),
         .events = {on("Open", &Control::Open, &W::LabelAppName_Open)}},
        {.name = "LabelBuildDate",
         .kind = "Label",
         .left = 357,
         .top = 163,
         .width = 183,
         .height = 20,
         .properties = labelProperties(QStringLiteral("Build Date"), 0, false, 3, false, 6),
         .events = {on("Open", &Control::Open, &W::LabelBuildDate_Open)}},
        {.name = "LabelInternalUseNotice",
         .kind = "Label",
         .left = 226,
         .top = 183,
         .width = 282,
         .height = 25,
         .properties = labelProperties(QStringLiteral("For internal company use only"), 18, true, 0, false, 7),
         .events = {on("Open", &Control::Open, &W::LabelInternalUseNotice_Open)}},
    };
    FormBuilder::build(*this, form);
}

// --------------------------------------------------------------------------------------------------------------
// Labels

void WindowAbout::LabelVersion_Open(Label& label) {
    // Replaces the placeholder at Open, so the label follows the constants in App and the form
    // needs no edit for a new version.
    label.setText(
        VersionText(App::StageCode, App::MajorVersion, App::MinorVersion, App::BugVersion, App::NonReleaseVersion));
}

void WindowAbout::LabelAppName_Open(Label& label) {
    // fileName drops the folders before the suffixes are removed: "/opt/tools/Cutter.debug" gives
    // "Cutter.debug" and then "Cutter". Without it the label would show the whole path.
    label.setText(AppNameText(QFileInfo(App::ExecutableFile()).fileName()));
}

void WindowAbout::LabelBuildDate_Open(Label& label) {
    // Only the day is shown: the yyyy-MM-dd part fills exactly the ten characters BuildDateText
    // keeps. An invalid instant formats as an empty string and leaves the label blank.
    label.setText(BuildDateText(App::BuildDateTime()));
}

void WindowAbout::LabelInternalUseNotice_Open(Label& label) {
    // The form creates this notice visible, as labelProperties does for each label, so this call
    // is what keeps it from being shown.
    label.setVisible(false);
}

// The accessors look their control up by name at each call and keep no pointer, so they are of use
// only once CreateControls has run. The type asked for has to agree with the .kind in the form.
Label& WindowAbout::LabelVersion() const {
    return ControlNamed<Label>(QStringLiteral("LabelVersion"));
}
Canvas& WindowAbout::Canvas1() const {
    return ControlNamed<Canvas>(QStringLiteral("Canvas1"));
}
Label& WindowAbout::LabelCopyrightNotice() const {
    return ControlNamed<Label>(QStringLiteral("LabelCopyrightNotice"));
}
Label& WindowAbout::LabelAppName() const {
    return ControlNamed<Label>(QStringLiteral("LabelAppName"));
}
Label& WindowAbout::LabelBuildDate() const {
    return ControlNamed<Label>(QStringLiteral("LabelBuildDate"));
}
Label& WindowAbout::LabelInternalUseNotice() const {
    return ControlNamed<Label>(QStringLiteral("LabelInternalUseNotice"));
}

// --------------------------------------------------------------------------------------------------------------
// Events

bool WindowAbout::Event_MouseDown(int, int) {
    // Answers true for a press at any position and does nothing more; the window goes away on the
    // release, in Event_MouseUp.
    return true;
}

void WindowAbout::Event_MouseUp(int, int) {
    // Hides the window first and then closes it, wherever in the window the button was released.
    // The hiding goes through instance and the closing through this object, which are the same
    // window when it was obtained from instance.
    instance()->setVisible(false);
    Close();
}

// Nothing is left to do here, as the labels that need run-time text set it in their own Open
// handlers.
void WindowAbout::Event_Open() {}
