#include "data/RORA.h"

#include "platform/ModuleState.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace RORA {
namespace {
QString g_bundleIdentifier;
const bool registered = (ModuleState::registerReset([] { g_bundleIdentifier.clear(); }), true);

// The identifier comes from settings; it must name one folder inside the application-data folder, never a
// path that leads elsewhere.
bool isPlainFolderName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && !name.contains(u'/') &&
           !name.contains(QChar(0));
}
} // namespace

QString BundleIdentifier() {
    if (g_bundleIdentifier.isEmpty())
        g_bundleIdentifier = Settings::get().appIdentifier;
    return g_bundleIdentifier;
}

QString DataFolderPath(const QString& appDataRoot, const QString& identifier) {
    if (appDataRoot.isEmpty() || !isPlainFolderName(identifier))
        return QString();
    QString path = QDir(appDataRoot).filePath(identifier); // not const, so returning it moves it
    const QFileInfo info(path);
    if (info.isSymLink())
        return info.symLinkTarget();
    return path;
}

QString AppSupport() {
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString id = BundleIdentifier();
    QString folder = DataFolderPath(root, id); // not const, so returning it moves it
    if (folder.isEmpty() && !root.isEmpty())
        Ui::debugLogWithPath(QStringLiteral("The application identifier \"%1\" is not a plain folder name; no data "
                                            "folder.")
                                 .arg(id));
    return folder;
}

} // namespace RORA
