#include "updater/UpdateChecker.h"

#include "platform/Json.h"
#include "platform/ModuleState.h"
#include "platform/Ui.h"
#include "updater/HTTPSSocket.h"
#include "updater/RoreLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace Rore {

qint64 UpdateChecker::MaxPacketBytes = 1024 * 1024;

namespace {

UpdateWindowHost* g_host = nullptr;

void resetState() {
    UpdateChecker::AsyncCheckers().clear();
    UpdateChecker::MaxPacketBytes = 1024 * 1024;
}
const bool registered = (ModuleState::registerReset(&resetState), true);

QString className(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? QString::fromUtf8(out.get()) : QString::fromUtf8(typeid(e).name());
}

} // namespace

void setUpdateWindowHost(UpdateWindowHost* host) {
    g_host = host;
}

UpdateWindowHost* updateWindowHost() {
    return g_host;
}

std::vector<std::shared_ptr<UpdateChecker>>& UpdateChecker::AsyncCheckers() {
    static std::vector<std::shared_ptr<UpdateChecker>> checkers;
    return checkers;
}

UpdateChecker::UpdateChecker(const QString& folder, const QString& fileName) {
    if (folder.isEmpty())
        throw NilObjectException(QStringLiteral("The update checker needs a folder for its preferences."));
    PrefFile = QDir(folder).filePath(fileName);
    LoadPrefs();
}

UpdateChecker::~UpdateChecker() {
    // A destructor must not throw (the checker goes at shut-down): a failed write is logged and the rest runs.
    try {
        SavePrefs();
    } catch (const std::exception& e) {
        Ui::debugLogWithPath(QStringLiteral("The updater's preferences could not be written: ") +
                             QString::fromUtf8(e.what()));
    }
    TeardownAsyncHTTP();
    if (FetchAsyncTimer) {
        FetchAsyncTimer->stop();
        FetchAsyncTimer->disconnect();
        FetchAsyncTimer.reset();
    }
}

bool UpdateChecker::UpdateWindowIsOpen() const {
    return g_host && g_host->isOpen();
}

bool UpdateChecker::IsAllowed(quint32 mask) const {
    if (mask == 0)
        return AllowedInteraction == 0;
    return (AllowedInteraction & mask) == mask;
}

void UpdateChecker::complete() {
    if (ExecuteAsyncComplete)
        ExecuteAsyncComplete(*this);
}

// --- Pre-checks and scheduling ---

bool UpdateChecker::Precheck() {
    if (UpdateWindowIsOpen()) {
        mResult = UpdateInProgress;
        return false;
    }
    LastError.reset();
    if (!OSIsSupported()) {
        mResult = OSNotSupported;
        return false;
    }
    // Only the program's own marked folder, outside the system's folders and writeable throughout, is replaced.
    programFolder_ = TrueExecutableFile();
    folderProblem_ = ReplaceableAppFolderProblem(programFolder_);
    if (folderProblem_ != AppFolderProblem::None) {
        mResult = NoWritePermission;
        return false;
    }
    mDryRun = false;
    if (UpdateURL.trimmed().isEmpty())
        throw RoreException(RoreException::kErrorMissingUpdateURL(), QStringLiteral("Rore.UpdateChecker.Precheck"));
    // A key that cannot verify anything makes the fetch pointless.
    return !refuseUnusableKey();
}

bool UpdateChecker::refuseUnusableKey() {
    QString detail;
    const KeyProblem problem = PublicKeyProblem(ServerPublicRSAKey, &detail);
    QString explanation;
    switch (problem) {
    case KeyProblem::None:
        return false;
    case KeyProblem::Missing:
        explanation = QStringLiteral("This program has no update key, so it cannot verify any update.");
        break;
    case KeyProblem::NoRsaKey:
        explanation = QStringLiteral("This program's update key is not accepted: it is no RSA public key, so it "
                                     "cannot verify any update.");
        break;
    case KeyProblem::TooShort:
        explanation = QStringLiteral("This program's update key is not accepted: it is too short to be safe, so no "
                                     "update it verified could be trusted.");
        break;
    }
    Ui::debugLogWithPath(QStringLiteral("The update key cannot be used: %1. No update is accepted until it is "
                                        "replaced.")
                             .arg(detail));
    mResult = ErrorTryLater;
    // Trying again can never help: the user learns what would.
    if (IsAllowed(InteractionErrorDialog)) {
        Ui::Question q;
        q.message = QStringLiteral("Updates cannot be checked");
        q.explanation = explanation + QStringLiteral(" Updates need a new version of the program from its maker.");
        q.icon = Ui::Question::Icon::Caution;
        Ui::ask(q);
    }
    return true;
}

void UpdateChecker::ExecuteAsync() {
    if (Precheck())
        FetchAsync(false);
}

void UpdateChecker::GetNewAsyncHTTPSocket() {
    TeardownAsyncHTTP();
    AsyncHTTP = std::make_unique<HTTPSocketAsync>();
    AsyncHTTP->MaxContentBytes = MaxPacketBytes;
    AsyncHTTP->ContentReceived = [this](HTTPSocketAsync&, const QString&, int status, const EncodedText& content) {
        AsyncHTTP_ContentReceived(status, content.bytes);
    };
    AsyncHTTP->Error = [this](HTTPSocketAsync&, const RuntimeException& e) { AsyncHTTP_Error(e); };
}

void UpdateChecker::TeardownAsyncHTTP() {
    if (!AsyncHTTP)
        return;
    AsyncHTTP->ContentReceived = nullptr;
    AsyncHTTP->Error = nullptr;
    AsyncHTTP.reset();
}

void UpdateChecker::StoreInstance() {
    // A fetch still in flight when the program ends must not outlive the application object: its checker is let
    // go (and writes its list) while the application is still there.
    static const bool atExit = (qAddPostRoutine([] { AsyncCheckers().clear(); }), true);
    (void)atExit;
    const std::shared_ptr<UpdateChecker> self = weak_from_this().lock();
    auto& list = AsyncCheckers();
    if (self && std::find(list.begin(), list.end(), self) == list.end())
        list.push_back(self);
}

void UpdateChecker::RemoveInstance() {
    auto& list = AsyncCheckers();
    const auto it = std::find_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; });
    if (it != list.end())
        list.erase(it);
}

void UpdateChecker::FetchAsync(bool now) {
    GetNewAsyncHTTPSocket();
    mResult = Fetching;
    StoreInstance();
    if (now) {
        AsyncHTTP->Get(UpdateURL, AllowRedirection);
        return;
    }
    if (!FetchAsyncTimer) {
        FetchAsyncTimer = std::make_unique<QTimer>();
        FetchAsyncTimer->setInterval(10);
        FetchAsyncTimer->setSingleShot(true);
        QObject::connect(FetchAsyncTimer.get(), &QTimer::timeout, FetchAsyncTimer.get(),
                         [this] { FetchAsyncTimer_Action(); });
    }
    FetchAsyncTimer->start();
}

void UpdateChecker::FetchAsyncTimer_Action() {
    // The list may hold the last reference: keep this checker until its action is done.
    const std::shared_ptr<UpdateChecker> keep = weak_from_this().lock();
    refetchNow();
}

// --- Answers ---

void UpdateChecker::AsyncHTTP_ContentReceived(int status, const QByteArray& content) {
    const std::shared_ptr<UpdateChecker> keep = weak_from_this().lock();
    RemoveInstance();
    if (status >= 400 && status <= 499) {
        mResult = NotFound;
        complete();
        return;
    }
    if (status >= 300 && status <= 399) {
        mResult = Redirected;
        complete();
        return;
    }
    if (ProcessRaw(content))
        refetchNow();
    else
        complete();
}

void UpdateChecker::refetchNow() {
    try {
        FetchAsync(true);
    } catch (const RuntimeException& e) {
        // An address the client refuses is a request that failed; nothing may leave an event handler.
        AsyncHTTP_Error(e);
    }
}

void UpdateChecker::AsyncHTTP_Error(const RuntimeException& error) {
    const std::shared_ptr<UpdateChecker> keep = weak_from_this().lock();
    RemoveInstance();
    const QString& message = error.message();
    CheckError stored{className(error), message};
    if (message.isEmpty())
        stored.message = QStringLiteral("An exception of type ") + stored.className + QStringLiteral(" has occurred");
    LastError = stored;
    if (HandleError(message)) {
        refetchNow();
    } else {
        complete();
    }
}

bool UpdateChecker::HandleError(const QString& message) {
    if (!IsAllowed(InteractionErrorDialog)) {
        mResult = ErrorTryLater;
        return false;
    }
    Ui::Question q;
    q.message = RoreLocale::kErrorOccurredMessage();
    q.explanation = message;
    q.actionCaption = RoreLocale::kTryAgainButton();
    q.cancelCaption = RoreLocale::kLaterButton();
    if (Ui::ask(q) == Ui::Answer::Action)
        return true;
    mResult = ErrorTryLater;
    return false;
}

// --- Synchronous check and dry run ---

void UpdateChecker::Execute() {
    if (Precheck())
        FetchAndProcess();
}

void UpdateChecker::FetchAndProcess() {
    for (;;) {
        QByteArray body;
        int status = 0;
        if (AllowRedirection) {
            HTTPSocketAsync socket;
            socket.MaxContentBytes = MaxPacketBytes;
            body = socket.GetSync(UpdateURL, 5).bytes;
            status = socket.HTTPStatusCode();
        } else {
            // Takes a redirect for the answer it is.
            HTTPSSocket socket;
            socket.MaxContentBytes = MaxPacketBytes;
            body = socket.Get(UpdateURL, 5);
            status = socket.HTTPStatusCode();
        }
        if (status == 404) {
            mResult = NotFound;
            return;
        }
        if (status >= 300 && status <= 399) {
            mResult = Redirected;
            return;
        }
        if (!ProcessRaw(body))
            return;
    }
}

void UpdateChecker::TestUpdate(const QString& manifest) {
    if (UpdateWindowIsOpen()) {
        mResult = UpdateInProgress;
        return;
    }
    mDryRun = true;
    while (!ProcessUpdateData(manifest.toUtf8())) {
    }
}

// --- Skip list and its file ---

void UpdateChecker::IgnoreVersion(const QString& version) {
    if (version.isEmpty() || ignoreVersionsPref_.contains(version))
        return;
    ignoreVersionsPref_ << version;
}

void UpdateChecker::ResetIgnored() {
    ignoreVersionsPref_.clear();
}

void UpdateChecker::LoadPrefs() {
    QFile file(PrefFile);
    if (!file.exists())
        return;
    // A damaged file must not stop the program: it is logged, and the list starts empty.
    const auto damaged = [&](const QString& why) {
        Ui::debugLogWithPath(QStringLiteral("The updater's preferences file cannot be read (") + why +
                             QStringLiteral("); its skipped versions are not used."));
    };
    if (!file.open(QIODevice::ReadOnly)) {
        damaged(file.errorString());
        return;
    }
    const QByteArray text = file.readAll();
    if (text.trimmed().isEmpty())
        return;
    QString error;
    const std::optional<Json> json = JsonUtil::parse(text, &error);
    if (!json) {
        damaged(error);
        return;
    }
    if (!json->is_object()) {
        damaged(QStringLiteral("not a JSON object"));
        return;
    }
    const auto it = json->find("IgnoreVersionsPref");
    if (it == json->end())
        return;
    if (!it->is_array()) {
        damaged(QStringLiteral("IgnoreVersionsPref is not a list"));
        return;
    }
    QStringList versions;
    for (const Json& v : *it)
        versions << JsonUtil::valueText(v);
    ignoreVersionsPref_ = versions;
}

void UpdateChecker::SavePrefs() {
    Json out = Json::object();
    Json list = Json::array();
    for (const QString& v : ignoreVersionsPref_)
        list.push_back(v.toStdString());
    out["IgnoreVersionsPref"] = list;
    // Written whole or not at all; a failure is logged, since it happens while the checker goes.
    QSaveFile file(PrefFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(JsonUtil::dump(out, 2).toUtf8()) < 0 || !file.commit())
        Ui::debugLogWithPath(QStringLiteral("The updater's preferences could not be written: ") + file.errorString());
}

} // namespace Rore

void Module1::CloseWindows() {
    if (Rore::UpdateWindowHost* host = Rore::updateWindowHost(); host && host->isOpen())
        host->close();
}
