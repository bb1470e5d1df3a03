#pragma once
// The updater's texts that a translation may replace. Each takes a language code ("" for the user's own) and
// answers the stored translation or, when there is none, the English text.
#include <QString>

namespace RoreLocale {

// Looks a text up by its key among the program's translations; english when none is stored.
QString text(const char* key, const char* english, const QString& language = {});

inline QString kTryAgainButton(const QString& l = {}) {
    return text("kTryAgainButton", "Try Again", l);
}
inline QString kLaterButton(const QString& l = {}) {
    return text("kLaterButton", "Later", l);
}
inline QString kErrorOccurredMessage(const QString& l = {}) {
    return text("kErrorOccurredMessage", "An error has occurred. Would you like to try again now or later?", l);
}
inline QString kErrorNoUpdateData(const QString& l = {}) {
    return text("kErrorNoUpdateData", "No update data was available.", l);
}
inline QString kErrorIncorrectPacketMarker(const QString& l = {}) {
    return text("kErrorIncorrectPacketMarker", "The update packet signature marker was incorrect.", l);
}
inline QString kErrorIncorrectPacketSignature(const QString& l = {}) {
    return text("kErrorIncorrectPacketSignature", "The RSA signature of the update packet cannot be verified.", l);
}
inline QString kErrorBadUpdateData(const QString& l = {}) {
    return text("kErrorBadUpdateData", "The update data cannot be read.", l);
}
inline QString kMissingReason(const QString& l = {}) {
    return text("kMissingReason", "Missing", l);
}
inline QString kVersionMustBeInFormReason(const QString& l = {}) {
    return text("kVersionMustBeInFormReason", "Version must be in one of these forms", l);
}
inline QString kMissingAppNameReason(const QString& l = {}) {
    return text("kMissingAppNameReason", "Missing app name", l);
}
inline QString kBinaryInfoInvalidReason(const QString& l = {}) {
    return text("kBinaryInfoInvalidReason", "Binary information is not valid", l);
}
inline QString kNoUpdateInfoMessage(const QString& l = {}) {
    return text("kNoUpdateInfoMessage", "NO UPDATE INFORMATION", l);
}
inline QString kPaymentRequiredMessage(const QString& l = {}) {
    return text("kPaymentRequiredMessage", "This update is not free and will require payment. Proceed anyway?", l);
}
inline QString kProceedButton(const QString& l = {}) {
    return text("kProceedButton", "Proceed", l);
}
inline QString kQuitButton(const QString& l = {}) {
    return text("kQuitButton", "Quit && Install", l);
}
inline QString kCancelButton(const QString& l = {}) {
    return text("kCancelButton", "&Cancel", l);
}
inline QString kReadyMessage(const QString& l = {}) {
    return text("kReadyMessage", "Ready to install", l);
}
inline QString kCannotSkipVersionsMessage(const QString& l = {}) {
    return text("kCannotSkipVersionsMessage",
                "You cannot skip versions until you have updated to version <<Version>> or beyond.", l);
}

} // namespace RoreLocale
