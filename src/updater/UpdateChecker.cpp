#include "updater/UpdateChecker.h"

#include <QDir>

namespace Rore {

UpdateChecker::UpdateChecker(const QString& folder, const QString& fileName) {
    if (folder.isEmpty())
        throw NilObjectException(QStringLiteral("The update checker needs a folder for its preferences."));
    preferencesFile_ = QDir(folder).filePath(fileName);
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::ExecuteAsync() {
    if (UpdateURL.isEmpty())
        throw RoreException(RoreException::kErrorMissingUpdateURL(), QStringLiteral("Rore.UpdateChecker.Precheck"));
    // No manifest fetch exists yet: the check ends before it begins, with nothing to report.
}

void UpdateChecker::complete() {
    if (ExecuteAsyncComplete)
        ExecuteAsyncComplete(*this);
}

} // namespace Rore
