/*
 * Builds the program's settings from three layers, each overriding the one before: built-in
 * defaults, the JSON settings file, then environment variables. One table ties each field to its
 * member name, variable and default, and load walks it once per layer. The result is held
 * process-wide: get loads it on first use, reload builds it again from the default path, and set
 * puts a ready-made one in its place.
 */
#include "platform/Settings.h"

#include "platform/Json.h"
#include "platform/Ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

namespace {

struct Entry {
    const char* key;      // member name in the settings file
    const char* env;      // environment variable
    const char* fallback; // default
    // Pointer to member, so the loops in load reach the field as s.*(e.field) without a branch per
    // setting.
    QString Settings::*field;
    // Taken from the file only when neither group nor others may read it; the environment is not
    // restricted this way.
    bool secret;
};

// The one place where the defaults stand.
const Entry kEntries[] = {
    {"appIdentifier", "SORBANE_APP_ID", "com.sorbane.desktop", &Settings::appIdentifier, false},
    {"fileServerUrl", "SORBANE_FILE_SERVER_URL", "https://files.sorbane.example", &Settings::fileServerUrl, false},
    {"fileServerUser", "SORBANE_FILE_SERVER_USER", "", &Settings::fileServerUser, false},
    {"fileServerPassword", "SORBANE_FILE_SERVER_PASSWORD", "", &Settings::fileServerPassword, true},
    {"dataApiUrl", "SORBANE_DATA_API_URL", "https://data.sorbane.example", &Settings::dataApiUrl, false},
    {"dataApiUser", "SORBANE_DATA_API_USER", "", &Settings::dataApiUser, false},
    {"dataApiPassword", "SORBANE_DATA_API_PASSWORD", "", &Settings::dataApiPassword, true},
    {"updateHostUrl", "SORBANE_UPDATE_HOST_URL", "https://update.sorbane.example", &Settings::updateHostUrl, false},
    {"updateManifestUrl", "SORBANE_UPDATE_MANIFEST_URL", "", &Settings::updateManifestUrl, false},
    {"updatePublicKey", "SORBANE_UPDATE_PUBLIC_KEY", "", &Settings::updatePublicKey, false},
    {"vendorListUrl", "SORBANE_VENDOR_LIST_URL", "https://usb.sorbane.example", &Settings::vendorListUrl, false},
    {"lpPath", "SORBANE_LP", "/usr/bin/lp", &Settings::lpPath, false},
    {"lpadminPath", "SORBANE_LPADMIN", "/usr/sbin/lpadmin", &Settings::lpadminPath, false},
    {"cupsUsbBackend", "SORBANE_CUPS_USB_BACKEND", "/usr/lib/cups/backend/usb", &Settings::cupsUsbBackend, false},
    {"caFile", "SORBANE_CA_FILE", "", &Settings::caFile, false},
    {"formFontFolder", "SORBANE_FORM_FONT_FOLDER", "/usr/share/wine/fonts", &Settings::formFontFolder, false},
    {"systemLogSocket", "SORBANE_SYSTEM_LOG_SOCKET", "/dev/log", &Settings::systemLogSocket, false},
};

// Empty until the first get, reload or set; a set that comes first spares the file from being read
// at all.
std::optional<Settings> g_settings;

} // namespace

QString Settings::defaultFilePath() {
    QString explicitPath = qEnvironmentVariable("SORBANE_SETTINGS"); // not const, so returning it moves it
    // An empty variable counts as unset here, unlike the per-setting variables in load.
    if (!explicitPath.isEmpty())
        return explicitPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sorbane/settings.json");
}

Settings Settings::load(const QString& filePath, QStringList* warnings) {
    Settings s;
    for (const Entry& e : kEntries)
        s.*(e.field) = QString::fromUtf8(e.fallback);

    QFile file(filePath);
    s.filePath = filePath;
    // An empty path or a missing file is no error: defaults and environment then decide alone,
    // without a warning.
    if (!filePath.isEmpty() && file.exists()) {
        // Secrets are only taken from a file nobody else can read.
        const auto perms = QFileInfo(filePath).permissions();
        // Mode 0600 passes; 0640 sets ReadGroup and so fails.
        const bool private_ = !(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
        if (!file.open(QIODevice::ReadOnly)) {
            if (warnings)
                *warnings << QStringLiteral("Settings file cannot be read: ") + filePath;
        } else {
            QString error;
            const auto json = JsonUtil::parse(file.readAll(), &error);
            if (!json || !json->is_object()) {
                if (warnings)
                    *warnings << QStringLiteral("Settings file is not a JSON object: ") + filePath;
            } else {
                for (const Entry& e : kEntries) {
                    const Json* v = JsonUtil::memberCI(*json, QString::fromUtf8(e.key));
                    // A member of another type, such as a number, is skipped silently and the
                    // default stays. An empty string is a string and does replace the default.
                    if (!v || !v->is_string())
                        continue;
                    // Only the secret is dropped; the other members of a readable file still
                    // apply.
                    if (e.secret && !private_) {
                        if (warnings)
                            *warnings << QStringLiteral("Ignoring %1 from %2: the file is readable by others")
                                             .arg(QString::fromUtf8(e.key), filePath);
                        // An empty one or one the environment replaces changes nothing the user would miss.
                        if (!v->get_ref<const std::string&>().empty() && !qEnvironmentVariableIsSet(e.env))
                            s.passwordsNotUsed << QString::fromUtf8(e.key);
                        continue;
                    }
                    s.*(e.field) = JsonUtil::toQString(v->get<std::string>());
                }
            }
        }
    }
    // Runs last so that the environment wins, even when the file was unreadable or malformed. A
    // variable set to nothing counts as set and empties its field.
    for (const Entry& e : kEntries) {
        if (qEnvironmentVariableIsSet(e.env))
            s.*(e.field) = qEnvironmentVariable(e.env);
    }
    return s;
}

// The reference points into g_settings, so a later reload or set changes what its holder sees;
// copy the settings to keep a snapshot.
const Settings& Settings::get() {
    if (!g_settings)
        reload();
    return *g_settings;
}

void Settings::reload() {
    QStringList warnings;
    g_settings = load(defaultFilePath(), &warnings);
    // Logged only after g_settings is filled, so a get() reached from the logging would find
    // settings instead of starting another load.
    for (const QString& w : warnings)
        Ui::debugLogWithPath(w);
}

void Settings::set(const Settings& s) {
    g_settings = s;
}

QString Settings::manifestUrl() const {
    if (!updateManifestUrl.isEmpty())
        return updateManifestUrl;
    // The host is joined as it stands; the path brings its own leading slash.
    return updateHostUrl + QStringLiteral("/upgrade/sorbane/v1/UpdateInformation.json");
}
