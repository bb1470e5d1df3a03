#pragma once
// The update checker: checks that an update could be installed, fetches the signed update packet, verifies its
// RSA signature against ServerPublicRSAKey before anything of it is read, chooses the updates to offer (by
// platform, stage, version, requirement and skip list) and hands them to the update window.
//
//   checker->UpdateURL = ...; checker->ServerPublicRSAKey = ...;
//   checker->ExecuteAsyncComplete = [](Rore::UpdateChecker& c) { ... c.Result() ... };
//   checker->ExecuteAsync(); // Result() is now a pre-check result or Fetching; the event follows the answer
//
// A checker lives in a shared_ptr: while a fetch is scheduled or in flight the checkers' shared list holds it too,
// so its handler and its event always come. Its destructor writes the skip list to its preferences file
// ("Rore_Preferences": {"IgnoreVersionsPref": [...]}).
#include "updater/HTTPSocketAsync.h"
#include "updater/Information.h"
#include "updater/Rore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace Rore {

class UpdateChecker;
class UpdateInformation;
using UpdateInformationPtr = std::shared_ptr<UpdateInformation>;

// What the checker needs of the update window, which lives in the window layer and registers itself here.
class UpdateWindowHost {
public:
    virtual ~UpdateWindowHost() = default;
    // Whether an update window is open.
    virtual bool isOpen() = 0;
    // Opens the window (when none is open) and offers it the updates, in packet order, at least one.
    virtual void ChooseUpdate(const std::shared_ptr<UpdateChecker>& checker,
                              const std::vector<UpdateInformationPtr>& updates) = 0;
    // Closes the open window, running its close handling (its clean-up); nothing when none is open.
    virtual void close() {}
    // Puts the open window in front of the program's others and activates it; nothing when none is open.
    virtual void bringToFront() {}
};
// Installs the window's host (not owned); nullptr: no window, so nothing is shown.
void setUpdateWindowHost(UpdateWindowHost* host);
UpdateWindowHost* updateWindowHost();

// A failed request: the error's class and message.
struct CheckError {
    QString className;
    QString message;
};

class UpdateChecker : public std::enable_shared_from_this<UpdateChecker> {
public:
    enum ResultType : int {
        NotChecked = -9999,
        UpdateInProgress = -100,
        OSNotSupported = -70,
        NoWritePermission = -50,
        ErrorTryLater = -1,
        NoUpdates = 0,
        UpdatesIgnored = 1,
        UpdatesAvailable = 2,
        RequiredUpdate = 3,
        Fetching = 4,
        Redirected = 302,
        NotFound = 404,
    };
    // Bits of AllowedInteraction.
    static constexpr quint32 InteractionErrorDialog = 8;
    static constexpr quint32 InteractionUpdateWindow = 128;

    // Keeps the file of that name in that folder as the preferences file and loads the skip list from it. An
    // empty folder raises NilObjectException; a damaged file is logged and passed over.
    UpdateChecker(const QString& folder, const QString& fileName);
    virtual ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    bool Allow32bitTo64bitUpdates = true; // read by nothing
    quint32 AllowedInteraction = 0xFFFF;
    int AllowedStage = 0; // lowest stage offered: 0 development, 1 alpha, 2 beta, 3 final
    bool AllowRedirection = false;
    PicturePtr DefaultImage;
    bool DefaultUseTransparency = true;
    bool HonorIgnored = true;
    bool QuitOnCancelIfRequired = true;
    QString ServerPublicRSAKey; // upper-case hex of the DER SubjectPublicKeyInfo of an RSA key
    QString UpdateURL;
    std::optional<CheckError> LastError;
    // Packets larger than this are refused before anything of them is read.
    static qint64 MaxPacketBytes;

    ResultType Result() const { return mResult; }
    // Why the last check found the program folder one the updater may not replace (result NoWritePermission), and
    // that folder.
    AppFolderProblem ProgramFolderProblem() const { return folderProblem_; }
    const QString& ProgramFolder() const { return programFolder_; }
    bool DryRun() const { return mDryRun; }
    bool UpdateWindowIsOpen() const;
    static bool OSIsSupported() { return true; }
    const QString& PreferencesFile() const { return PrefFile; }
    const QStringList& IgnoreVersionsPref() const { return ignoreVersionsPref_; }

    // Starts an asynchronous check. Raises RoreException "The update URL is missing." for a blank UpdateURL.
    virtual void ExecuteAsync();
    // The same, waiting for each answer (raises what the request raises). No event.
    void Execute();
    void IgnoreVersion(const QString& version);
    void ResetIgnored();
    // Processes a manifest (the JSON of a packet) as a dry run: every entry counts as newer.
    void TestUpdate(const QString& manifest);

    // Raised when an asynchronous check has ended, with Result set.
    std::function<void(UpdateChecker&)> ExecuteAsyncComplete;

    // --- The packet (used by the check; open for tests) ---
    // Splits a packet into its first line and the data after its one line break.
    static void SeparatePacket(const QByteArray& body, QByteArray& signatureLine, QByteArray& data);
    // Checks marker and signature, then processes the data. True: fetch again now (the user chose "Try Again").
    bool ProcessRaw(const QByteArray& body);
    // Chooses the updates to offer. False only when the data was unreadable and the user chose "Try Again".
    bool ProcessUpdateData(const QByteArray& data);
    // Whether signature (raw bytes) verifies data with the key given as hex DER text (SHA-256, PKCS #1 v1.5). A key
    // shorter than kMinimumKeyBits verifies nothing.
    static bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyHex);
    // The size in bits of an RSA key given as hex DER text; 0 when the text is no RSA key.
    static int PublicKeyBits(const QString& publicKeyHex);
    // Keys shorter than this can be factored.
    static constexpr int kMinimumKeyBits = 2048;
    // What keeps an update key (hex DER text) from verifying any update: none, none at all, a text that is no RSA
    // public key (another kind of key, random bytes), or one too short. `detail` says what the key is, for the
    // log. When the crypto library cannot be loaded, nothing can be told of the key: None.
    enum class KeyProblem { None, Missing, NoRsaKey, TooShort };
    static KeyProblem PublicKeyProblem(const QString& publicKeyHex, QString* detail = nullptr);

    // Checkers whose fetch is scheduled or in flight.
    static std::vector<std::shared_ptr<UpdateChecker>>& AsyncCheckers();

protected:
    void setResult(ResultType r) { mResult = r; }
    // Raises ExecuteAsyncComplete when it is bound.
    void complete();
    bool HandleError(const QString& message);
    bool IsAllowed(quint32 mask) const;

private:
    bool Precheck();
    // A check with a key that can verify nothing ends before anything is fetched: the key is the program's own
    // problem, which trying again never mends, and the user (when the error dialog is allowed) is told so without
    // "Try Again"; what the key is goes to the log.
    bool refuseUnusableKey();
    void FetchAsync(bool now);
    void FetchAsyncTimer_Action();
    void refetchNow();
    void GetNewAsyncHTTPSocket();
    void TeardownAsyncHTTP();
    void AsyncHTTP_ContentReceived(int status, const QByteArray& content);
    void AsyncHTTP_Error(const RuntimeException& error);
    void FetchAndProcess();
    void StoreInstance();
    void RemoveInstance();
    void LoadPrefs();
    void SavePrefs();

    QString PrefFile;
    QStringList ignoreVersionsPref_;
    std::unique_ptr<HTTPSocketAsync> AsyncHTTP;
    std::unique_ptr<QTimer> FetchAsyncTimer;
    bool mDryRun = false;
    ResultType mResult = NotChecked;
    AppFolderProblem folderProblem_ = AppFolderProblem::None;
    QString programFolder_;
};

} // namespace Rore

namespace Module1 {
// Closes the update window when one is open (its close handling runs); opens none.
void CloseWindows();
} // namespace Module1
