#pragma once
// The update window: the one window in which the user takes up an update the checker found. The checker reaches
// it through Rore::UpdateWindowHost (registered here) and hands it the offered versions with ChooseUpdate; the
// window lists them from the highest down, shows the chosen one's notices, release notes and picture, and then
// either downloads its package (progress, a 5-second no-progress time-out, MD5, unpacking) and hands the installer
// to the application for the install at quit, or skips the version for good, or leaves it for the next check.
//
// Stages: ChoosingUpdate -> (install) Downloading -> ReadyToInstall -> quit and install; any failure of the
// download shows its message in the window (ShowingError); Cancel (the one cancel button: "Remind Me Later",
// "Stop", "&Cancel", "Try Later") leaves in every stage (Cancelled) and removes what was downloaded. While the
// checker reports a required update, leaving quits the program instead.
//
// The window is built from its form (controls, places, captions, bindings) and shown as soon as it is built; it
// is never modal. There is at most one: RoreUpdateWindow::instance().
#include "platform/widgets/Window.h"
#include "updater/BinaryInformation.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdateInitiater.h"

#include <QStringList>
#include <memory>
#include <vector>

class HTMLViewer;
class HTTPSocketAsyncControl;
class Label;
class PopupMenu;
class ProgressBar;
class PushButton;
class Timer;
class ZipShellControl;

class RoreUpdateWindow : public Window {
    Q_OBJECT
public:
    enum class Stage : qint64 {
        ChoosingUpdate = 0,
        Downloading = 1,
        ReadyToInstall = 2,
        ShowingError = 3,
        Cancelled = 4
    };

    // The open update window, or a new one built from its form and shown.
    static RoreUpdateWindow* instance();
    // Whether an update window is open (asking does not build one).
    static bool exists();
    ~RoreUpdateWindow() override;

    // Puts the window to work on the offered versions (at least one): keeps the checker, lists the versions from
    // the highest down and shows the first.
    void ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& checker,
                      std::vector<Rore::UpdateInformationPtr> updates);
    // Ends the update without installing: stops what runs, drops the installer, removes the downloaded files, then
    // closes the window (or quits the program while a required update is offered).
    virtual void Cancel();

    // The application's name as the notices show it; "this application" (translated) when none is set.
    QString AppName();
    void setAppName(const QString& name) { mAppName = name; }
    Rore::UpdateInformationPtr SelectedUpdate() const { return mSelectedUpdate; }
    void setSelectedUpdate(const Rore::UpdateInformationPtr& update) { mSelectedUpdate = update; }

    // --- State, read by tests ---
    Stage CurrentStage() const { return mCurrentStage; }
    const std::shared_ptr<Rore::UpdateChecker>& Checker() const { return mChecker; }
    const Rore::UpdateInformationPtr& CurrentUpdate() const { return mCurrentUpdate; }
    const Rore::PicturePtr& BackgroundImage() const { return mBackgroundImage; }
    const Rore::BinaryInformationPtr& SelectedBinary() const { return mSelectedBinary; }
    const QString& DownloadFile() const { return mDownloadFile; }
    const QStringList& DeleteOnCancel() const { return mDeleteOnCancel; }
    const QStringList& DeleteOnClose() const { return mDeleteOnClose; }
    const Rore::UpdateInitiaterPtr& Initiater() const { return mInitiater; }
    bool Loading() const { return mLoading; }

    // --- Build steps ---
    void Layout();
    void CreateControls();
    void _CreateControls0();

    // --- Controls, found by name ---
    PushButton& btnOK() const;
    PushButton& btnCancel() const;
    PushButton& btnSkipVersion() const;
    Label& lblMain() const;
    Label& lblSecondary() const;
    Label& Label1() const;
    Label& lblInstallMessage() const;
    ProgressBar& pbProgress() const;
    ZipShellControl& shZipper() const;
    HTMLViewer& hvNewWindow() const;
    Label& lblVersions() const;
    PopupMenu& pumUpdates() const;
    Timer& tmrTimeout() const;
    HTTPSocketAsyncControl& hsSocket() const;
    HTMLViewer& hvNotes() const;

    // --- Handlers of the controls' events ---
    void btnOK_Action(PushButton& button);
    void btnCancel_Action(PushButton& button);
    void btnSkipVersion_Action(PushButton& button);
    void shZipper_DecompressCompleted(ZipShellControl& shell, const QString& archive, const QString& folder);
    void shZipper_Error(ZipShellControl& shell);
    bool hvNewWindow_CancelLoad(HTMLViewer& viewer, const QString& url);
    void pumUpdates_Change(PopupMenu& popup);
    void tmrTimeout_Action(Timer& timer);
    void hsSocket_Error(HTTPSocketAsyncControl& socket, const RuntimeException& error);
    void hsSocket_FileReceived(HTTPSocketAsyncControl& socket, const QString& url, int status, const QString& file);
    void hsSocket_ReceivingProgressed(HTTPSocketAsyncControl& socket, qint64 received, qint64 total);
    HTMLViewer* hvNotes_NewWindow(HTMLViewer& viewer);
    bool hvNotes_CancelLoad(HTMLViewer& viewer, const QString& url);
    void hvNotes_Error(HTMLViewer& viewer, int errorNumber, const QString& message);

    // --- The window's own events ---
    void Event_Close() override;
    void Event_Open() override;
    void Event_Paint(Graphics& g, const QVector<QRect>& areas) override;

    // A picture at half opacity (the faded background of a version that asks for it).
    static Rore::PicturePtr Faded(const Rore::Picture& picture);

private:
    RoreUpdateWindow();
    // Never modal: the window is shown by being built.
    int ShowModal() = delete;

    void setBackgroundImage(const Rore::PicturePtr& picture);
    void setCurrentUpdate(const Rore::UpdateInformationPtr& update);
    void ChangeBackgroudImage(const Rore::UpdateInformationPtr& update);
    void CurrentUpdate_ImageReceived(Rore::UpdateInformation& sender);
    void CurrentUpdate_ReleaseNotesReceived(Rore::UpdateInformation& sender);
    void DisplayVersionInfo(const Rore::UpdateInformationPtr& update);
    void HandleOKButton();
    void startDownload();
    void installAndQuit();
    void ShowError(const QString& message);
    bool UserConfirmsRequiredPayment(const Rore::UpdateInformationPtr& update);
    Rore::BinaryInformationPtr UserSelectsBinary(const Rore::UpdateInformationPtr& update);
    Rore::UpdateInformationPtr selectedOffer() const;
    void deleteItems(QStringList& items);
    void applicationQuitting();

    QString mAppName;
    Rore::PicturePtr mBackgroundImage;
    std::shared_ptr<Rore::UpdateChecker> mChecker;
    Stage mCurrentStage = Stage::ChoosingUpdate;
    Rore::UpdateInformationPtr mCurrentUpdate;
    QStringList mDeleteOnCancel;
    QStringList mDeleteOnClose;
    QString mDownloadFile;
    Rore::UpdateInitiaterPtr mInitiater;
    bool mLoading = false;
    Rore::BinaryInformationPtr mSelectedBinary;
    Rore::UpdateInformationPtr mSelectedUpdate;
};
