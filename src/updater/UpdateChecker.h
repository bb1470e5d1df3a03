#pragma once
// The update checker and the pending installation, as the application object uses them. The manifest fetch,
// its verification and the update window arrive with the updater itself; until then a check starts nothing
// on the network and the result stays "no check yet".
#include "updater/Rore.h"

#include <QString>
#include <functional>

namespace Rore {

class UpdateChecker {
public:
    enum ResultType : int {
        NoCheckYet = -9999,
        UpdateAlreadyInProgress = -100,
        OSNotSupported = -70,
        NoWritePermission = -50,
        Error = -1,
        NoUpdateAvailable = 0,
        UpdatesAvailableButIgnored = 1,
        UpdateAvailable = 2,
        RequiredUpdateAvailable = 3,
        FetchingUpdateInformation = 4,
        Redirected = 302,
        HTTPError = 404,
    };

    // Keeps the file of that name in that folder as the checker's preferences file. An empty folder raises
    // NilObjectException.
    UpdateChecker(const QString& folder, const QString& fileName);
    virtual ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    bool DefaultUseTransparency = true;
    bool HonorIgnored = false;
    bool Allow32bitTo64bitUpdates = false;
    QString UpdateURL;
    bool AllowRedirection = false;
    QString ServerPublicRSAKey;               // upper-case hex of the DER public key that verifies the manifest
    quint32 AllowedInteraction = 0xFFFFFFFFu; // 8: error dialog, 128: update window
    int AllowedStage = 0;

    ResultType Result() const { return result_; }
    const QString& PreferencesFile() const { return preferencesFile_; }

    // Starts an asynchronous check. An empty UpdateURL raises RoreException.
    virtual void ExecuteAsync();
    // Raised when an asynchronous check has ended, with Result set.
    std::function<void(UpdateChecker&)> ExecuteAsyncComplete;

protected:
    void setResult(ResultType r) { result_ = r; }
    // Ends a check: raises ExecuteAsyncComplete when it is bound.
    void complete();

private:
    QString preferencesFile_;
    ResultType result_ = NoCheckYet;
};

// A downloaded update waiting for the program to quit; releasing the last reference installs it.
class UpdateInitiater {
public:
    virtual ~UpdateInitiater() = default;
};

} // namespace Rore
