// The program's start-up chain, its shut-down and the menu commands of the application object.
#include "app/AppStartup.h"
#include "data/AppRows.h"
#include "data/Module1.h"
#include "data/RORA.h"

#include "cutter/CutterUtilities.h"
#include "cutter/windows/PlotterSetup.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/WindowAbout.h"
#include "mainwindow/WindowMain.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "prefs/Preferences.h"
#include "refresh/Refresh.h"
#include "service/HTTP.h"
#include "updater/AppUpdate.h"
#include "updater/InstallOutcome.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInitiater.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSemaphore>

namespace App {

bool Event_UnhandledException(const std::exception& error) {
    // The user sees where it happened; the log also keeps what happened.
    Guard::reportUnhandled(error);
    return false;
}

bool RunReported(void (*step)()) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        Event_UnhandledException(e);
    } catch (...) {
        Guard::reportUnknown();
    }
    return false;
}

void _NewAppInstance() {
    // The version data are fixed at build time; the one menu bar is built on this first request.
    MainMenuBar::instance();
}

void _AddMenuHandler(const QString& itemName, bool (*handler)()) {
    MainMenuBar::instance().bind(itemName, handler);
}

void _ApplicationAddMenuHandlers() {
    _AddMenuHandler(QStringLiteral("FileAbout"), &_FileAbout_Action);
    _AddMenuHandler(QStringLiteral("SetupCutterMenu"), &_SetupCutterMenu_Action);
    _AddMenuHandler(QStringLiteral("UpgradeMenu"), &_UpgradeMenu_Action);
}

void _EarlyStartup() {
    // Qt 6 always draws at the screen's resolution; there are no plug-in classes to bind.
    _NewAppInstance();
    _ApplicationAddMenuHandlers();
}

void Initialize() {
    Module1::IsOnline = dbCheck();
    // A database that could not be made has been reported and the program is quitting: every later step would
    // only fail on it once more.
    if (quitRequested)
        return;
    if (!Module1::IsOnline)
        dbLoadSettings();
    Module1::IsOnline = dbVerify();
    const QString answer = Module1::UPD_VEH_VehiclesNew();
    // The same test as every download's caller: "error" in any letter case is a failure.
    Module1::IsOnline = !Refresh::isFailure(answer);
    // A quit asked for meanwhile (during the download or a message of its import) ends the start-up here.
    if (Module1::IsOnline && !quitRequested)
        Module1::UPD_Calibration();
}

void HTTP_OS_Setup() {
    HTTP::CreateConnections();
    Initialize();
}

void Event_Open() {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(true);
    Module1::currentValue = QStringList(VehicleLevel::Count, QString());
    HTTP_OS_Setup();
    // The main window opens on every vehicle's years: a scan of the whole table, read while the window is built.
    AppRows::readAllYearsAhead();
    mPrefFolder = RORA::AppSupport();
    Module1::updater = std::make_shared<Rore::UpdateChecker>(mPrefFolder, QStringLiteral("Rore_Preferences"));
    Module1::updater->DefaultUseTransparency = true;
    Module1::updater->ExecuteAsyncComplete = &Checker_ExecuteAsyncComplete;
    CutterUtilities::localsettings = true;
    Module1::SendAccess = std::make_shared<QSemaphore>(1);
}

void _LateStartup() {
    WindowMain::instance();
}

namespace {
QStringList g_startArguments;

void reportInstallOutcome() {
    Rore::ReportInstallOutcome(g_startArguments);
}

// The file as one word a shell reads back as that file, short enough to stand on one line of a message box: under
// the home folder "~/..." when the rest needs no quoting, else the whole path, quoted only when it must be.
QString shellPathWord(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:=@%-]+$"));
    QString absolute = QFileInfo(path).absoluteFilePath();
    const QString home = QDir::homePath() + u'/';
    if (absolute.startsWith(home) && plain.match(absolute.mid(home.size())).hasMatch())
        return QStringLiteral("~/") + absolute.mid(home.size());
    if (plain.match(absolute).hasMatch())
        return absolute;
    return Rore::UpdateInitiater::ShellQuote(absolute);
}
} // namespace

void tellPasswordsNotUsed() {
    const Settings& settings = Settings::get();
    if (settings.passwordsNotUsed.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(settings.filePath);
    Ui::Question q;
    q.message = QStringLiteral("The passwords in the settings file were not used");
    q.explanation =
        QStringLiteral("Other users can read the settings file %1, so the program did not use the "
                       "passwords in it (%2), and the servers may refuse the account. Make the file "
                       "readable by you alone with this command, then start the program again:\n\n"
                       "chmod 600 %3")
            .arg(path, settings.passwordsNotUsed.join(QStringLiteral(", ")), shellPathWord(settings.filePath));
    q.icon = Ui::Question::Icon::Caution;
    Ui::ask(q);
}

bool Start(const QStringList& arguments) {
    // A fault that every step of the start meets alike (a refused account, a folder that cannot be written) is
    // told once.
    Ui::OneBoxPerFault oneBoxPerFault;
    if (!RunReported(&_EarlyStartup))
        return false;
    // Before the first download, which such passwords would have been sent with.
    RunReported(&tellPasswordsNotUsed);
    // The main window's own start relies on everything the Open event sets up: after a failed or cut-short
    // Open the program quits in order instead of opening it.
    if (!RunReported(&Event_Open))
        Quit();
    if (!quitRequested && !RunReported(&_LateStartup))
        Quit();
    // After the main window, so that what the user is told stands in front of it.
    g_startArguments = arguments;
    if (!quitRequested)
        RunReported(&reportInstallOutcome);
    return true;
}

void Event_Close() {
    if (db)
        db->Close();
    UpdateInitiater.reset();
    Module1::updater.reset();
    // Preferences are read when the main window opens. A run that ended before that would overwrite the
    // user's file with empty settings.
    if (Preferences::wereRead())
        Module1::UTL_WritePrefs();
    Quit();
}

bool _FileAbout_Action() {
    WindowAbout::instance()->Show();
    return true;
}

bool _SetupCutterMenu_Action() {
    Module1::SetupPlotterMethod();
    if (WindowMain::exists())
        WindowMain::instance()->CanvasBanner().Invalidate(true);
    return true;
}

bool _UpgradeMenu_Action() {
    upgMenu = true;
    CheckUpgrade(false);
    return true;
}

} // namespace App
