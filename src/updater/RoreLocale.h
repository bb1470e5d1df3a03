#pragma once
// The updater's texts that a translation may replace: the update window's title, captions, labels and messages,
// the checker's error dialog, the payment question and the reasons of the manifest check. Each text is a function
// named after it that takes a language code ("" for the user's own) and answers the translation stored under the
// key "RoreLocale." + its name, or its English text where there is none. Callers fill in the placeholders
// ("<<AppName>>", "<<ThisVersion>>", "<<NewVersion>>", "<<Version>>") after the lookup.
#include <QString>
#include <vector>

// name, English text; in the order of their names.
#define RORE_LOCALE_TEXTS(X)                                                                                           \
    X(kBadDownloadMessage, "The downloaded file appears to be corrupted.")                                             \
    X(kBinaryInfoInvalidReason, "Binary information is not valid")                                                     \
    X(kCancelButton, "&Cancel")                                                                                        \
    X(kCannotSkipVersionsMessage, "You cannot skip versions until you have updated to version <<Version>> or beyond.") \
    X(kDownloadingMessage, "Downloading...")                                                                           \
    X(kDryRunMessage, "(Dry run, not really installing)")                                                              \
    X(kErrorBadUpdateData, "The update data cannot be read.")                                                          \
    X(kErrorIncorrectPacketMarker, "The update packet signature marker was incorrect.")                                \
    X(kErrorIncorrectPacketSignature, "The RSA signature of the update packet cannot be verified.")                    \
    X(kErrorNoUpdateData, "No update data was available.")                                                             \
    X(kErrorOccurredMessage, "An error has occurred. Would you like to try again now or later?")                       \
    X(kGenericErrorMessage, "An error has occurred.")                                                                  \
    X(kInstallButton, "Install Update")                                                                                \
    X(kLaterButton, "Later")                                                                                           \
    X(kMainNotice, "A new version of <<AppName>> is available!")                                                       \
    X(kMissingAppNameReason, "Missing app name")                                                                       \
    X(kMissingReason, "Missing")                                                                                       \
    X(kNoUpdateInfoMessage, "NO UPDATE INFORMATION")                                                                   \
    X(kPaymentRequiredMessage, "This update is not free and will require payment. Proceed anyway?")                    \
    X(kProceedButton, "Proceed")                                                                                       \
    X(kProcessingFileMessage, "Processing file...")                                                                    \
    X(kQuitButton, "Quit && Install")                                                                                  \
    X(kReadyMessage, "Ready to install")                                                                               \
    X(kReleaseNotesLabel, "Release Notes:")                                                                            \
    X(kRemindMeLaterButton, "Remind Me Later")                                                                         \
    X(kSecondaryNoticeMultiple,                                                                                        \
      "You have version <<ThisVersion>> and there are multiple updates available. Install one?")                       \
    X(kSecondaryNoticeOne, "You have version <<ThisVersion>>. Would you like to install version <<NewVersion>>?")      \
    X(kSkipVersionButton, "Skip Version")                                                                              \
    X(kStopButton, "Stop")                                                                                             \
    X(kThisApplication, "this application")                                                                            \
    X(kTimedOutMessage, "The operation has timed out.")                                                                \
    X(kTryAgainButton, "Try Again")                                                                                    \
    X(kTryLaterButton, "Try Later")                                                                                    \
    X(kVersionMustBeInFormReason, "Version must be in one of these forms")                                             \
    X(kVersionsLabel, "Available Versions:")                                                                           \
    X(kWindowTitle, "Update Available")

namespace RoreLocale {

// Looks a text up by its full key among the program's translations; english when none is stored. No trimming,
// no placeholders filled, nothing kept: every call looks the text up anew.
QString text(const char* key, const char* english, const QString& language = {});

#define RORE_LOCALE_FUNCTION(name, english)                                                                            \
    inline QString name(const QString& language = {}) {                                                                \
        return text("RoreLocale." #name, english, language);                                                           \
    }
RORE_LOCALE_TEXTS(RORE_LOCALE_FUNCTION)
#undef RORE_LOCALE_FUNCTION

// Every text of the module: its name, its English text and its function.
struct Entry {
    const char* name;
    const char* english;
    QString (*function)(const QString& language);
};
const std::vector<Entry>& all();

} // namespace RoreLocale
