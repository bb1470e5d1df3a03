// The updater's texts: looked up by "RoreLocale." + their name, English where no translation is stored.
#include "updater/RoreLocale.h"

#include "platform/Localization.h"
#include "support/QtPrint.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// Every text and its English exactly as the program shows it (placeholders, "&" marks and full stops untouched).
const std::pair<const char*, const char*> kEnglish[] = {
    {"kBadDownloadMessage", "The downloaded file appears to be corrupted."},
    {"kBinaryInfoInvalidReason", "Binary information is not valid"},
    {"kCancelButton", "&Cancel"},
    {"kCannotSkipVersionsMessage", "You cannot skip versions until you have updated to version <<Version>> or beyond."},
    {"kDownloadingMessage", "Downloading..."},
    {"kDryRunMessage", "(Dry run, not really installing)"},
    {"kErrorBadUpdateData", "The update data cannot be read."},
    {"kErrorIncorrectPacketMarker", "The update packet signature marker was incorrect."},
    {"kErrorIncorrectPacketSignature", "The RSA signature of the update packet cannot be verified."},
    {"kErrorNoUpdateData", "No update data was available."},
    {"kErrorOccurredMessage", "An error has occurred. Would you like to try again now or later?"},
    {"kGenericErrorMessage", "An error has occurred."},
    {"kInstallButton", "Install Update"},
    {"kLaterButton", "Later"},
    {"kMainNotice", "A new version of <<AppName>> is available!"},
    {"kMissingAppNameReason", "Missing app name"},
    {"kMissingReason", "Missing"},
    {"kNoUpdateInfoMessage", "NO UPDATE INFORMATION"},
    {"kPaymentRequiredMessage", "This update is not free and will require payment. Proceed anyway?"},
    {"kProceedButton", "Proceed"},
    {"kProcessingFileMessage", "Processing file..."},
    {"kQuitButton", "Quit && Install"},
    {"kReadyMessage", "Ready to install"},
    {"kReleaseNotesLabel", "Release Notes:"},
    {"kRemindMeLaterButton", "Remind Me Later"},
    {"kSecondaryNoticeMultiple",
     "You have version <<ThisVersion>> and there are multiple updates available. Install one?"},
    {"kSecondaryNoticeOne", "You have version <<ThisVersion>>. Would you like to install version <<NewVersion>>?"},
    {"kSkipVersionButton", "Skip Version"},
    {"kStopButton", "Stop"},
    {"kThisApplication", "this application"},
    {"kTimedOutMessage", "The operation has timed out."},
    {"kTryAgainButton", "Try Again"},
    {"kTryLaterButton", "Try Later"},
    {"kVersionMustBeInFormReason", "Version must be in one of these forms"},
    {"kVersionsLabel", "Available Versions:"},
    {"kWindowTitle", "Update Available"},
};
} // namespace

// Needs a run in which no German texts have been added: the next test adds them and nothing here
// takes them out, so this one has to come first.
TEST(RoreLocale, WithoutTranslationsEveryTextIsItsEnglish) {
    Localization::setCurrentLanguage("de");
    // Fatal on purpose: the loop below indexes all() with the positions of kEnglish, so a shorter
    // list would be read past its end.
    ASSERT_EQ(RoreLocale::all().size(), std::size(kEnglish));
    for (size_t i = 0; i < std::size(kEnglish); ++i) {
        // Entries are compared by position, so kEnglish has to keep the order of
        // RoreLocale::all(). A new text goes into both at the same place.
        const RoreLocale::Entry& e = RoreLocale::all()[i];
        EXPECT_STREQ(e.name, kEnglish[i].first);
        // An empty language means the current one, here "de", while the next line names "fr"
        // outright. Neither has a translation, so both must fall back to English.
        EXPECT_EQ(e.function(""), QString::fromUtf8(kEnglish[i].second)) << e.name;
        EXPECT_EQ(e.function("fr"), QString::fromUtf8(kEnglish[i].second)) << e.name;
    }
    EXPECT_EQ(RoreLocale::kWindowTitle(), "Update Available");
}

TEST(RoreLocale, EachTextIsLookedUpUnderItsOwnKeyInTheLanguageAsked) {
    // Each made-up translation carries the name of its text, so a function that looks under
    // another's key gives itself away: kStopButton must answer "de:kStopButton" and nothing else.
    QHash<QString, QString> german;
    for (const RoreLocale::Entry& e : RoreLocale::all())
        german.insert(QStringLiteral("RoreLocale.") + e.name, QStringLiteral("de:") + e.name);
    Localization::addTranslations("de", german);
    // The current language differs from the one asked for below, which shows that a named language
    // wins over the current one.
    Localization::setCurrentLanguage("en");

    QSet<QString> seen;
    for (const RoreLocale::Entry& e : RoreLocale::all()) {
        EXPECT_EQ(e.function("de"), QStringLiteral("de:") + e.name);
        EXPECT_EQ(e.function(""), QString::fromUtf8(e.english)) << e.name; // the user's language is English
        seen.insert(e.function("de"));
    }
    // The set drops duplicates, so its size reaches that of the table when no two entries give the
    // same text. A name listed twice would make it smaller.
    EXPECT_EQ(seen.size(), qsizetype(std::size(kEnglish)));

    // A translation keeps its placeholders for the caller, as it has them.
    Localization::addTranslations("de", {{"RoreLocale.kMainNotice", "<<AppName>> ist neu, <<AppName>>!"}});
    // No texts exist for "de_AT", so the lookup has to go on to plain "de".
    Localization::setCurrentLanguage("de_AT");
    EXPECT_EQ(RoreLocale::kMainNotice(), "<<AppName>> ist neu, <<AppName>>!");
    // The second addTranslations held a single key. It replaced kMainNotice and left the other
    // German texts in place, so adding merges into a language rather than starting it anew.
    EXPECT_EQ(RoreLocale::kWindowTitle(), "de:kWindowTitle");
}
