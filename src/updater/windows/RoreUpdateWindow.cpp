#include "updater/windows/RoreUpdateWindow.h"

#include "data/App.h"
#include "dialogs/MainMenuBar.h"
#include "platform/Ui.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"
#include "platform/widgets/HTMLViewer.h"
#include "platform/widgets/OneWindow.h"
#include "platform/widgets/PopupMenu.h"
#include "updater/Rore.h"
#include "updater/RoreLocale.h"
#include "updater/windows/UpdateWindowControls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>
#include <algorithm>

Q_DECLARE_METATYPE(Rore::UpdateInformationPtr)

namespace {
OneWindow<RoreUpdateWindow> g_window;

// How the checker, below the windows, finds this window.
class WindowHost : public Rore::UpdateWindowHost {
public:
    bool isOpen() override { return RoreUpdateWindow::exists(); }
    void ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& checker,
                      const std::vector<Rore::UpdateInformationPtr>& updates) override {
        RoreUpdateWindow::instance()->ChooseUpdate(checker, updates);
    }
    void close() override {
        if (RoreUpdateWindow::exists())
            RoreUpdateWindow::instance()->Close();
    }
    void bringToFront() override {
        if (RoreUpdateWindow::exists())
            RoreUpdateWindow::instance()->Show();
    }
};
WindowHost g_host;
const bool hosted = (Rore::setUpdateWindowHost(&g_host), true);

// What every control of the form carries besides the kit's values of its class.
PropertyList placed(int tabIndex, bool visible = true) {
    return {{"InitialParent", QString()}, {"Visible", visible}, {"TabStop", true}, {"TabIndex", tabIndex}};
}

PropertyList button(const QString& caption, int tabIndex, bool isDefault, bool isCancel) {
    return FormDefaults::button(
        FormDefaults::join(placed(tabIndex), {{"Caption", caption}, {"Default", isDefault}, {"Cancel", isCancel}}));
}

PropertyList label(const QString& text, int tabIndex, bool bold, bool multiline, const QString& font,
                   bool visible = true) {
    return FormDefaults::label(FormDefaults::join(placed(tabIndex, visible), {{"Text", text},
                                                                              {"FontName", font},
                                                                              {"Bold", bold},
                                                                              {"Multiline", multiline},
                                                                              {"Transparent", true},
                                                                              {"TextColor", QColor(Qt::black)},
                                                                              {"TextAlignment", 0}}));
}

PropertyList viewer(int tabIndex, bool visible) {
    return FormDefaults::plain(FormDefaults::join(placed(tabIndex, visible), {{"Renderer", 1}}));
}

// Every occurrence of a placeholder, exactly as written.
QString filled(QString text, const QString& placeholder, const QString& value) {
    return text.replace(placeholder, value, Qt::CaseSensitive);
}

} // namespace

// --------------------------------------------------------------------------------------------------------------
// The one window

RoreUpdateWindow* RoreUpdateWindow::instance() {
    return g_window.instance([] { return new RoreUpdateWindow(); }, [](RoreUpdateWindow& w) { w.Show(); });
}

bool RoreUpdateWindow::exists() {
    return g_window.exists();
}

RoreUpdateWindow::RoreUpdateWindow() {
    setObjectName(QStringLiteral("RoreUpdateWindow"));
    Layout();
    CreateControls();
    RaiseOpenEvents();
    // The program does not close its windows when it quits: what the window holds is let go of then, as a close
    // and a release would.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { applicationQuitting(); });
}

RoreUpdateWindow::~RoreUpdateWindow() {
    // No version may call into a window that is gone.
    setCurrentUpdate(nullptr);
}

void RoreUpdateWindow::Layout() {
    MainMenuBar::instance().installOn(*this);
    SetProperty("Title", RoreLocale::kWindowTitle());
    ApplyProperties({{"Width", 800},
                     {"Height", 600},
                     {"MinimumWidth", 64},
                     {"MinimumHeight", 64},
                     {"MaximumWidth", 32000},
                     {"MaximumHeight", 32000},
                     {"Type", 0},
                     {"HasCloseButton", false},
                     {"HasMinimizeButton", false},
                     {"HasMaximizeButton", false},
                     {"HasFullScreenButton", false},
                     {"Resizeable", false},
                     {"LiveResize", false},
                     {"FullScreen", false},
                     {"Composite", true},
                     {"MacProcID", 0},
                     {"DefaultLocation", 2},
                     {"Visible", true},
                     {"HasBackgroundColor", false},
                     {"BackgroundColor", QColor(Qt::white)},
                     {"MenuBarVisible", true}});
}

void RoreUpdateWindow::CreateControls() {
    _CreateControls0();
}

void RoreUpdateWindow::_CreateControls0() {
    using W = RoreUpdateWindow;
    const PropertyList installMessage =
        label(RoreLocale::kDownloadingMessage(), 8, false, true, QStringLiteral("System"), false);
    const PropertyList progress = FormDefaults::plain(
        FormDefaults::join(placed(8, false), {{"MaximumValue", 100}, {"Value", 0}, {"Indeterminate", false}}));
    // The row is selected once it is there.
    const PropertyList popup = FormDefaults::popup(
        FormDefaults::join(placed(11), {{"InitialValue", QStringLiteral("updates")}, {"SelectedRowIndex", 0}}));
    const Form<W> form = {
        {.name = "btnOK",
         .kind = "PushButton",
         .left = 630,
         .top = 555,
         .width = 150,
         .height = 20,
         .properties = button(RoreLocale::kInstallButton(), 2, true, false),
         .events = {on("Action", &PushButton::Action, &W::btnOK_Action)}},
        {.name = "btnCancel",
         .kind = "PushButton",
         .left = 468,
         .top = 555,
         .width = 150,
         .height = 20,
         .properties = button(RoreLocale::kRemindMeLaterButton(), 3, false, true),
         .events = {on("Action", &PushButton::Action, &W::btnCancel_Action)}},
        {.name = "btnSkipVersion",
         .kind = "PushButton",
         .left = 149,
         .top = 555,
         .width = 150,
         .height = 20,
         .properties = button(RoreLocale::kSkipVersionButton(), 4, false, false),
         .events = {on("Action", &PushButton::Action, &W::btnSkipVersion_Action)}},
        {.name = "lblMain",
         .kind = "Label",
         .left = 149,
         .top = 14,
         .width = 631,
         .height = 20,
         .properties = label(QStringLiteral("Untitled"), 5, true, false, QStringLiteral("System"))},
        {.name = "lblSecondary",
         .kind = "Label",
         .left = 149,
         .top = 39,
         .width = 631,
         .height = 25,
         .properties = label(QStringLiteral("Untitled"), 6, false, true, QStringLiteral("System"))},
        {.name = "Label1",
         .kind = "Label",
         .left = 149,
         .top = 64,
         .width = 631,
         .height = 20,
         .properties = label(RoreLocale::kReleaseNotesLabel(), 7, true, false, QStringLiteral("SmallSystem"))},
        {.name = "lblInstallMessage",
         .kind = "Label",
         .left = 149,
         .top = 555,
         .width = 294,
         .height = 30,
         .properties = installMessage},
        {.name = "pbProgress",
         .kind = "ProgressBar",
         .left = 20,
         .top = 555,
         .width = 117,
         .height = 20,
         .properties = progress},
        {.name = "shZipper",
         .kind = "Rore.ZipShell",
         .properties = {{"ExecuteMode", 1},
                        {"TimeOut", 0},
                        {"Arguments", QString()},
                        {"Backend", QString()},
                        {"Canonical", false}},
         .events = {on("DecompressCompleted", &Rore::ZipShell::DecompressCompleted, &W::shZipper_DecompressCompleted),
                    on("Error", &Rore::ZipShell::Error, &W::shZipper_Error)}},
        {.name = "hvNewWindow",
         .kind = "HTMLViewer",
         .left = -345,
         .top = 119,
         .width = 300,
         .height = 200,
         .properties = viewer(9, false),
         .events = {on("CancelLoad", &HTMLViewer::CancelLoad, &W::hvNewWindow_CancelLoad)}},
        {.name = "lblVersions",
         .kind = "Label",
         .left = 20,
         .top = 64,
         .width = 117,
         .height = 20,
         .properties = label(RoreLocale::kVersionsLabel(), 10, true, false, QStringLiteral("SmallSystem"))},
        {.name = "pumUpdates",
         .kind = "PopupMenu",
         .left = 36,
         .top = 87,
         .width = 101,
         .height = 20,
         .properties = popup,
         .events = {on("Change", &PopupMenu::Change, &W::pumUpdates_Change)}},
        {.name = "tmrTimeout",
         .kind = "Timer",
         .properties = {{"Period", 5000}, {"RunMode", 0}, {"Enabled", true}},
         .events = {on("Action", &Timer::Action, &W::tmrTimeout_Action)}},
        {.name = "hsSocket",
         .kind = "Rore.HTTPSocketAsync",
         .properties = {{"AllowCertificateValidation", false}},
         .events = {on("Error", &Rore::HTTPSocketAsync::Error, &W::hsSocket_Error),
                    on("FileReceived", &Rore::HTTPSocketAsync::FileReceived, &W::hsSocket_FileReceived),
                    on("ReceivingProgressed", &Rore::HTTPSocketAsync::ReceivingProgressed,
                       &W::hsSocket_ReceivingProgressed)}},
        {.name = "hvNotes",
         .kind = "HTMLViewer",
         .left = 149,
         .top = 84,
         .width = 631,
         .height = 445,
         .properties = viewer(1, true),
         .events = {on("NewWindow", &HTMLViewer::NewWindow, &W::hvNotes_NewWindow),
                    on("CancelLoad", &HTMLViewer::CancelLoad, &W::hvNotes_CancelLoad),
                    on("Error", &HTMLViewer::Error, &W::hvNotes_Error)}},
    };
    FormBuilder::build(*this, form);
    // Names and versions come from the update's data: shown as the text they are, never as markup.
    for (Label* l : {&lblMain(), &lblSecondary(), &Label1(), &lblInstallMessage(), &lblVersions()})
        l->setTextFormat(Qt::PlainText);
}

// --------------------------------------------------------------------------------------------------------------
// Controls

PushButton& RoreUpdateWindow::btnOK() const {
    return ControlNamed<PushButton>(QStringLiteral("btnOK"));
}
PushButton& RoreUpdateWindow::btnCancel() const {
    return ControlNamed<PushButton>(QStringLiteral("btnCancel"));
}
PushButton& RoreUpdateWindow::btnSkipVersion() const {
    return ControlNamed<PushButton>(QStringLiteral("btnSkipVersion"));
}
Label& RoreUpdateWindow::lblMain() const {
    return ControlNamed<Label>(QStringLiteral("lblMain"));
}
Label& RoreUpdateWindow::lblSecondary() const {
    return ControlNamed<Label>(QStringLiteral("lblSecondary"));
}
Label& RoreUpdateWindow::Label1() const {
    return ControlNamed<Label>(QStringLiteral("Label1"));
}
Label& RoreUpdateWindow::lblInstallMessage() const {
    return ControlNamed<Label>(QStringLiteral("lblInstallMessage"));
}
ProgressBar& RoreUpdateWindow::pbProgress() const {
    return ControlNamed<ProgressBar>(QStringLiteral("pbProgress"));
}
ZipShellControl& RoreUpdateWindow::shZipper() const {
    return ControlNamed<ZipShellControl>(QStringLiteral("shZipper"));
}
HTMLViewer& RoreUpdateWindow::hvNewWindow() const {
    return ControlNamed<HTMLViewer>(QStringLiteral("hvNewWindow"));
}
Label& RoreUpdateWindow::lblVersions() const {
    return ControlNamed<Label>(QStringLiteral("lblVersions"));
}
PopupMenu& RoreUpdateWindow::pumUpdates() const {
    return ControlNamed<PopupMenu>(QStringLiteral("pumUpdates"));
}
Timer& RoreUpdateWindow::tmrTimeout() const {
    return ControlNamed<Timer>(QStringLiteral("tmrTimeout"));
}
HTTPSocketAsyncControl& RoreUpdateWindow::hsSocket() const {
    return ControlNamed<HTTPSocketAsyncControl>(QStringLiteral("hsSocket"));
}
HTMLViewer& RoreUpdateWindow::hvNotes() const {
    return ControlNamed<HTMLViewer>(QStringLiteral("hvNotes"));
}

// --------------------------------------------------------------------------------------------------------------
// Properties

QString RoreUpdateWindow::AppName() {
    if (mAppName.isEmpty())
        mAppName = RoreLocale::kThisApplication();
    return mAppName;
}

void RoreUpdateWindow::setBackgroundImage(const Rore::PicturePtr& picture) {
    mBackgroundImage = picture;
    // Painted stretched over the whole window, under the controls; setting it repaints.
    setBackdrop(picture ? picture->bitmap : QImage());
    Invalidate(true);
}

void RoreUpdateWindow::setCurrentUpdate(const Rore::UpdateInformationPtr& update) {
    if (mCurrentUpdate) {
        mCurrentUpdate->ImageReceived = nullptr;
        mCurrentUpdate->ReleaseNotesReceived = nullptr;
    }
    mCurrentUpdate = update;
    if (mCurrentUpdate) {
        mCurrentUpdate->ImageReceived = [this](Rore::UpdateInformation& u) { CurrentUpdate_ImageReceived(u); };
        mCurrentUpdate->ReleaseNotesReceived = [this](Rore::UpdateInformation& u) {
            CurrentUpdate_ReleaseNotesReceived(u);
        };
    }
}

// --------------------------------------------------------------------------------------------------------------
// Choosing a version and showing it

void RoreUpdateWindow::ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& checker,
                                    std::vector<Rore::UpdateInformationPtr> updates) {
    mChecker = checker;
    mCurrentStage = Stage::ChoosingUpdate;
    // By number, not by text: 2.10 comes before 2.5b1, which comes before 2.4.
    std::stable_sort(updates.begin(), updates.end(),
                     [](const auto& a, const auto& b) { return a->VersionAsDouble() > b->VersionAsDouble(); });
    PopupMenu& popup = pumUpdates();
    popup.RemoveAllRows();
    for (const Rore::UpdateInformationPtr& u : updates) {
        popup.AddRow(u->Version);
        popup.setRowTagAt(popup.LastAddedRowIndex(), QVariant::fromValue(u));
    }
    popup.setSelectedRowIndex(0);
    if (updates.size() == 1) {
        lblVersions().setVisible(false);
        popup.setVisible(false);
    }
}

Rore::UpdateInformationPtr RoreUpdateWindow::selectedOffer() const {
    const PopupMenu& popup = pumUpdates();
    if (popup.SelectedRowIndex() < 0)
        return nullptr;
    return popup.RowTagAt(popup.SelectedRowIndex()).value<Rore::UpdateInformationPtr>();
}

void RoreUpdateWindow::pumUpdates_Change(PopupMenu& popup) {
    setCurrentUpdate(nullptr);
    if (popup.SelectedRowIndex() == -1) {
        if (popup.RowCount() > 0)
            popup.setSelectedRowIndex(0); // raises Change again, which shows row 0
        return;
    }
    const Rore::UpdateInformationPtr offer = selectedOffer();
    if (!offer)
        return; // the form's placeholder row
    DisplayVersionInfo(offer);
    setCurrentUpdate(offer);
}

void RoreUpdateWindow::DisplayVersionInfo(const Rore::UpdateInformationPtr& update) {
    mLoading = true;
    setAppName(update->AppName);
    QString secondary = pumUpdates().RowCount() == 1 ? filled(RoreLocale::kSecondaryNoticeOne(),
                                                              QStringLiteral("<<NewVersion>>"), update->Version)
                                                     : RoreLocale::kSecondaryNoticeMultiple();
    lblMain().setText(filled(RoreLocale::kMainNotice(), QStringLiteral("<<AppName>>"), AppName()));
    lblSecondary().setText(filled(secondary, QStringLiteral("<<ThisVersion>>"), Rore::AppVersionString()));
    ChangeBackgroudImage(update);
    hvNotes().LoadPage(update->DisplayReleaseNotes());
}

Rore::PicturePtr RoreUpdateWindow::Faded(const Rore::Picture& picture) {
    QImage faded(picture.bitmap.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.5);
    p.drawImage(0, 0, picture.bitmap);
    p.end();
    auto out = std::make_shared<Rore::Picture>();
    out->bitmap = faded;
    out->Width = picture.Width;
    out->Height = picture.Height;
    return out;
}

void RoreUpdateWindow::ChangeBackgroudImage(const Rore::UpdateInformationPtr& update) {
    // Reading the picture starts its fetch when the version does not hold it yet; it comes later.
    Rore::PicturePtr picture = update->Image();
    bool fade = update->UseTransparency;
    if (!picture && mChecker) {
        picture = mChecker->DefaultImage;
        fade = mChecker->DefaultUseTransparency;
    }
    setBackgroundImage(fade && picture ? Faded(*picture) : picture);
}

void RoreUpdateWindow::CurrentUpdate_ImageReceived(Rore::UpdateInformation& sender) {
    if (mCurrentUpdate && &sender == mCurrentUpdate.get())
        ChangeBackgroudImage(mCurrentUpdate);
}

void RoreUpdateWindow::CurrentUpdate_ReleaseNotesReceived(Rore::UpdateInformation& sender) {
    if (mCurrentUpdate && &sender == mCurrentUpdate.get())
        DisplayVersionInfo(mCurrentUpdate);
}

void RoreUpdateWindow::Event_Paint(Graphics& g, const QVector<QRect>&) {
    // The background picture is the window's backdrop, drawn below this; then the frame around the notes.
    const HTMLViewer& notes = hvNotes();
    g->setPen(QPen(Qt::black, 1));
    g->setBrush(Qt::NoBrush);
    // A stroked rectangle covers its size plus the pen: this one covers Width + 2 by Height + 2 pixels.
    g->drawRect(notes.Left() - 1, notes.Top() - 1, notes.Width() + 1, notes.Height() + 1);
}

bool RoreUpdateWindow::hvNotes_CancelLoad(HTMLViewer&, const QString&) {
    // The notes page itself goes ahead; every later load (a link followed in place) is refused.
    const bool refuse = !mLoading;
    mLoading = false;
    return refuse;
}

HTMLViewer* RoreUpdateWindow::hvNotes_NewWindow(HTMLViewer&) {
    return &hvNewWindow();
}

bool RoreUpdateWindow::hvNewWindow_CancelLoad(HTMLViewer&, const QString& url) {
    // A link that asks for a new window opens in the user's browser; the window itself stays on the notes.
    Ui::ShowURL(QUrl(url));
    return true;
}

void RoreUpdateWindow::hvNotes_Error(HTMLViewer&, int, const QString&) {}

void RoreUpdateWindow::Event_Open() {}

// --------------------------------------------------------------------------------------------------------------
// Download, verification and unpacking

void RoreUpdateWindow::btnOK_Action(PushButton&) {
    HandleOKButton();
}

void RoreUpdateWindow::HandleOKButton() {
    switch (mCurrentStage) {
    case Stage::ChoosingUpdate:
        startDownload();
        break;
    case Stage::ReadyToInstall:
        installAndQuit();
        break;
    default:
        break;
    }
}

Rore::BinaryInformationPtr RoreUpdateWindow::UserSelectsBinary(const Rore::UpdateInformationPtr& update) {
    return update ? update->PlatformBinarySameBitness() : nullptr;
}

void RoreUpdateWindow::startDownload() {
    mSelectedUpdate.reset();
    mSelectedBinary.reset();
    const Rore::UpdateInformationPtr offer = selectedOffer();
    const Rore::BinaryInformationPtr binary = UserSelectsBinary(offer);
    if (!binary)
        return;
    if (!UserConfirmsRequiredPayment(offer))
        return;
    mSelectedUpdate = offer;
    mSelectedBinary = binary;

    btnOK().setEnabled(false);
    btnCancel().setCaption(RoreLocale::kStopButton());
    btnSkipVersion().setVisible(false);
    pbProgress().setVisible(true);
    lblInstallMessage().setVisible(true);
    pumUpdates().setEnabled(false);
    mCurrentStage = Stage::Downloading;

    if (mChecker && mChecker->DryRun()) {
        lblInstallMessage().setText(RoreLocale::kDryRunMessage());
        return;
    }
    lblInstallMessage().setText(RoreLocale::kDownloadingMessage());
    try {
        const QString folder = Rore::GetTemporaryFolder();
        mDeleteOnCancel << folder;
        QString name = binary->FileName();
        if (name.isEmpty())
            name = QStringLiteral("package"); // an address that names no file
        mDownloadFile = QDir(folder).filePath(name);
        mDeleteOnClose << mDownloadFile;
        hsSocket().Get(binary->URL, mDownloadFile, true);
    } catch (const RuntimeException& e) {
        // A download that cannot start (no temporary folder, an address that is no web address) is shown like
        // one that fails.
        ShowError(e.message());
        return;
    }
    tmrTimeout().Reset();
    tmrTimeout().setRunMode(1);
}

void RoreUpdateWindow::hsSocket_ReceivingProgressed(HTTPSocketAsyncControl&, qint64 received, qint64 total) {
    if (mCurrentStage == Stage::Cancelled)
        return;
    // The bar counts to at most 1999: large totals are scaled down together with the count.
    if (total > 1000) {
        const qint64 divisor = total / 1000;
        total = total / divisor;
        received = received / divisor;
    }
    pbProgress().setMaximumValue(int(total));
    pbProgress().setValue(int(std::clamp<qint64>(received, INT_MIN, INT_MAX)));
    tmrTimeout().Reset();
}

void RoreUpdateWindow::tmrTimeout_Action(Timer& timer) {
    // Said in the program's words with the limit in force: what the server did, and (the one button left) Try
    // Later. Whether any of the package came is the socket's count: the network layer spaces its progress events
    // out, so a first piece that comes at once may come without one.
    const bool started = hsSocket().BytesReceived() > 0;
    hsSocket().Disconnect();
    const QString cause = Rore::HTTPSocketAsync::TimeLimitText(std::chrono::milliseconds(timer.Period()), started);
    Ui::debugLogWithPath(QStringLiteral("The update's package could not be downloaded from %1: %2")
                             .arg(hsSocket().RequestedURL(), cause));
    ShowError(QStringLiteral("The update could not be downloaded. ") + cause);
}

void RoreUpdateWindow::hsSocket_Error(HTTPSocketAsyncControl&, const RuntimeException& error) {
    tmrTimeout().setRunMode(0);
    QString message = error.message();
    if (message.isEmpty())
        message = RoreLocale::kGenericErrorMessage();
    // The socket's message says what failed in words; its number is for the log.
    Ui::debugLogWithPath(
        QStringLiteral("The update's package could not be downloaded: %1 (%2)").arg(message).arg(error.ErrorNumber()));
    ShowError(QStringLiteral("The update could not be downloaded. ") + message);
}

void RoreUpdateWindow::hsSocket_FileReceived(HTTPSocketAsyncControl&, const QString&, int status, const QString& file) {
    if (mCurrentStage == Stage::Cancelled)
        return;
    pbProgress().setMaximumValue(-1);
    pbProgress().setValue(0);
    tmrTimeout().setRunMode(0);
    if (status != 200) {
        Ui::debugLogWithPath(QStringLiteral("The update's package was answered with status %1.").arg(status));
        ShowError(QStringLiteral("The update could not be downloaded. The server answered with status %1 instead of "
                                 "sending the package.")
                      .arg(status));
        return;
    }
    // An empty or malformed digest in the update never matches: a package is installed only when it is the one
    // the signed update names.
    if (!mSelectedBinary || !mSelectedBinary->MatchesHash(Rore::HashOfFile(file))) {
        ShowError(RoreLocale::kBadDownloadMessage());
        return;
    }
    lblInstallMessage().setText(RoreLocale::kProcessingFileMessage());
    const QString target = QDir(QFileInfo(file).absolutePath()).filePath(QStringLiteral("decompressed"));
    mDeleteOnCancel << target;
    shZipper().Decompress(file, target);
}

void RoreUpdateWindow::shZipper_DecompressCompleted(ZipShellControl&, const QString& archive, const QString& folder) {
    QFile::remove(archive);
    if (mCurrentStage == Stage::Cancelled)
        return;
    if (!mSelectedUpdate) {
        ShowError(QString());
        return;
    }
    // An empty folder holds no program folder either.
    const QString program = Rore::FindReplacementAppFolder(folder);
    if (program.isEmpty()) {
        Ui::debugLogWithPath(QStringLiteral("The update holds no program folder."));
        ShowError(QStringLiteral("The update cannot be installed. The package holds no program folder."));
        return;
    }
    auto installer = std::make_shared<Rore::UpdateInitiater>();
    installer->ReplacementAppFolder = program;
    installer->ReplacementExecutableName = mSelectedBinary ? mSelectedBinary->ExecutableName : QString();
    installer->ReplacementVersion = mSelectedUpdate->Version;
    // The download's folder holds the unpacked copy: the script removes it once the new program runs.
    installer->DownloadFolder = QFileInfo(mDownloadFile).absolutePath();
    try {
        // Only a program folder the installer can take (the program's marker, its executable) is offered.
        installer->CheckReplacement();
    } catch (const RuntimeException& e) {
        installer->Cancel();
        ShowError(e.message());
        return;
    }
    mInitiater = installer;
    btnOK().setEnabled(true);
    btnOK().setCaption(RoreLocale::kQuitButton());
    btnCancel().setVisible(true);
    btnCancel().setCaption(RoreLocale::kCancelButton());
    pbProgress().setVisible(false);
    lblInstallMessage().setVisible(true);
    lblInstallMessage().setText(RoreLocale::kReadyMessage());
    mCurrentStage = Stage::ReadyToInstall;
}

void RoreUpdateWindow::shZipper_Error(ZipShellControl& shell) {
    if (mCurrentStage == Stage::Cancelled)
        return;
    Ui::debugLogWithPath(shell.ErrorDetail());
    ShowError(QStringLiteral("The update could not be unpacked. ") + shell.ErrorMessage());
}

void RoreUpdateWindow::installAndQuit() {
    Rore::StartUpdate(mInitiater);
    // The application holds the installer alone now: it installs when the application lets it go at quit.
    mInitiater.reset();
    // Behind every other window, which keep their order among themselves.
    lower();
    App::Quit();
}

// --------------------------------------------------------------------------------------------------------------
// Skipping, postponing, cancelling and errors

void RoreUpdateWindow::btnSkipVersion_Action(PushButton&) {
    const Rore::UpdateInformationPtr offer = selectedOffer();
    if (!offer)
        return;
    if (!offer->MinimumRequiredVersion.isEmpty() &&
        Rore::VersionToDouble(offer->MinimumRequiredVersion) > Rore::VersionToDouble(Rore::AppVersionString())) {
        Ui::MsgBox(filled(RoreLocale::kCannotSkipVersionsMessage(), QStringLiteral("<<Version>>"),
                          offer->MinimumRequiredVersion));
        return;
    }
    if (mChecker)
        mChecker->IgnoreVersion(offer->Version);
    PopupMenu& popup = pumUpdates();
    if (popup.RowCount() == 1) {
        mSelectedUpdate.reset();
        Rore::CancelUpdate();
        Module1::CloseWindows();
        return;
    }
    popup.RemoveRowAt(popup.SelectedRowIndex());
    popup.setSelectedRowIndex(0);
}

void RoreUpdateWindow::btnCancel_Action(PushButton&) {
    Cancel();
}

void RoreUpdateWindow::deleteItems(QStringList& items) {
    for (const QString& item : items)
        Rore::DeleteRecursive(item);
}

void RoreUpdateWindow::Cancel() {
    mCurrentStage = Stage::Cancelled;
    mSelectedUpdate.reset();
    if (mInitiater) {
        mInitiater->Cancel();
        mInitiater.reset();
    }
    Rore::CancelUpdate();
    hsSocket().Disconnect();
    if (shZipper().IsRunning())
        shZipper().Close();
    tmrTimeout().setRunMode(0);
    // Removed now, not only when the window closes: a cancel that quits the program closes no window.
    deleteItems(mDeleteOnCancel);
    deleteItems(mDeleteOnClose);
    if (mChecker && mChecker->QuitOnCancelIfRequired && !mChecker->DryRun() &&
        mChecker->Result() == Rore::UpdateChecker::RequiredUpdate) {
        App::Quit();
        return;
    }
    Module1::CloseWindows();
}

void RoreUpdateWindow::ShowError(const QString& message) {
    const QString shown = message.trimmed().isEmpty() ? RoreLocale::kGenericErrorMessage() : message;
    // A failed update leaves nothing of itself while its message is read: the download, however far it came, and
    // what was unpacked of it.
    deleteItems(mDeleteOnCancel);
    deleteItems(mDeleteOnClose);
    lblInstallMessage().setVisible(true);
    lblInstallMessage().setText(shown);
    // A cause told in words may take more lines than the progress line holds: the message is as high as its lines,
    // centred on the buttons' row, and takes the room up to the notes and across to the one button left when it
    // needs it.
    Label& label = lblInstallMessage();
    const int height = std::clamp(label.heightForWidth(311), 20, 64);
    label.setBounds(QRect(149, std::clamp(565 - height / 2, 533, 597 - height), 311, height));
    pbProgress().setVisible(false);
    btnOK().setEnabled(false);
    btnCancel().setCaption(RoreLocale::kTryLaterButton());
    btnSkipVersion().setVisible(false);
    mCurrentStage = Stage::ShowingError;
}

bool RoreUpdateWindow::UserConfirmsRequiredPayment(const Rore::UpdateInformationPtr& update) {
    if (!update->RequiresPayment)
        return true;
    Ui::Question q;
    q.message = RoreLocale::kPaymentRequiredMessage();
    q.actionCaption = RoreLocale::kProceedButton();
    q.cancelCaption = QStringLiteral("Cancel");
    q.icon = Ui::Question::Icon::Caution;
    return Ui::ask(q) != Ui::Answer::Cancel;
}

void RoreUpdateWindow::Event_Close() {
    // Nothing of a closed window goes on: no download into a folder that is about to go, no unpacking, no time-out.
    hsSocket().Disconnect();
    if (shZipper().IsRunning())
        shZipper().Close();
    tmrTimeout().setRunMode(0);
    // The download's folder goes with a cancel, and with any close that is not on the way to the install (a
    // download or an error left by a quit): only an unpacked update waiting to be installed keeps it.
    if (mCurrentStage != Stage::ReadyToInstall)
        deleteItems(mDeleteOnCancel);
    deleteItems(mDeleteOnClose);
    setCurrentUpdate(nullptr);
}

void RoreUpdateWindow::applicationQuitting() {
    if (isVisible())
        close();
    else
        Event_Close();
    // What a released window lets go of: the checker (which then saves its skip list) and an installer nobody
    // cancelled (which then installs, when nothing else holds it).
    mInitiater.reset();
    mChecker.reset();
}
