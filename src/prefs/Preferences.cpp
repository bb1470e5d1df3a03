#include "prefs/Preferences.h"

#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "data/WindowMainHost.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Seams.h"
#include "platform/Json.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "scaling/ScalePrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace Preferences {
namespace {

bool g_read = false;

const bool registered = (ModuleState::registerReset([] { g_read = false; }), true);

} // namespace

bool wereRead() {
    return g_read;
}

} // namespace Preferences

namespace Module1 {

namespace {

const QString kWriteError = QStringLiteral("Error writing prefences to file:  ");
const QString kReadError = QStringLiteral("Error reading prefences to file:  ");

QString fileName() {
    return App::Appname() + QStringLiteral(".json");
}
QString legacyFileName() {
    return App::Appname() + QStringLiteral(".plist");
}

void logProblem(const QString& what) {
    Ui::debugLogWithPath(QStringLiteral("Preferences: ") + what);
}

// The calendar date the file stores: year-month-day in the date's own time zone; empty when unset.
std::string storedDate(const std::optional<QDateTime>& when) {
    if (!when || !when->isValid())
        return {};
    return JsonUtil::toStd(when->date().toString(QStringLiteral("yyyy-MM-dd")));
}

// --- Reading ----------------------------------------------------------------------------------------------

// The file's object: empty when there is no file, when it cannot be read (reported) or holds no object.
Json loadFile() {
    const QString folder = RORA::AppSupport();
    if (folder.isEmpty())
        return Json::object();
    const QDir dir(folder);
    const QString legacy = dir.filePath(legacyFileName());
    const QString current = dir.filePath(fileName());
    // The older name wins while it exists as a file; anything else of that name (a folder) hides nothing.
    QString chosen;
    if (QFileInfo(legacy).isFile())
        chosen = legacy;
    else if (QFileInfo::exists(current))
        chosen = current;
    if (chosen.isEmpty())
        return Json::object();

    // A folder, a pipe or a device in the file's place is no file of ours: opening a pipe would wait for a
    // writer and a device could be read for ever.
    const QFileInfo info(chosen);
    if (!info.isFile()) {
        Ui::MsgBox(kReadError + QDir::toNativeSeparators(chosen) +
                   (info.isDir() ? QStringLiteral(" is a folder, not a file") : QStringLiteral(" is not a file")));
        return Json::object();
    }
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        Ui::MsgBox(kReadError + file.errorString());
        return Json::object();
    }
    // Read in pieces up to the limit: no buffer of the limit's size for a small file, and no end of reading for
    // one that grows while it is read.
    QByteArray bytes;
    char piece[64 * 1024];
    while (bytes.size() <= Preferences::kMaxFileSize) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0) {
            Ui::MsgBox(kReadError + file.errorString());
            return Json::object();
        }
        if (n == 0)
            break;
        bytes.append(piece, static_cast<qsizetype>(n));
    }
    if (bytes.size() > Preferences::kMaxFileSize) {
        logProblem(chosen + QStringLiteral(" is too large to be a preferences file; it is not used."));
        return Json::object();
    }
    if (bytes.trimmed().isEmpty())
        return Json::object();

    QString damage;
    Json prefs = JsonUtil::parseSalvaging(bytes, &damage);
    if (!prefs.is_object()) {
        logProblem(chosen + QStringLiteral(" holds no settings (") + damage + QStringLiteral("); it is not used."));
        return Json::object();
    }
    if (!damage.isEmpty())
        logProblem(chosen + QStringLiteral(" is damaged (") + damage +
                   QStringLiteral("); the settings before the damage are used."));
    return prefs;
}

// A member of the file's object by its name (the exact name first, then in any letter case).
const Json* member(const Json& prefs, const char* name) {
    const auto it = prefs.find(name);
    if (it != prefs.end())
        return &*it;
    return JsonUtil::memberCI(prefs, QString::fromLatin1(name));
}

// A member's value as text. Only strings (and numbers, as written) are values of ours; anything else counts as
// missing, so one odd value never stops the others.
std::optional<QString> textValue(const Json& prefs, const char* name) {
    const Json* v = member(prefs, name);
    if (!v)
        return std::nullopt;
    if (v->is_string() || v->is_number())
        return JsonUtil::valueText(*v);
    logProblem(QStringLiteral("\"%1\" is not a text; it is ignored.").arg(QString::fromLatin1(name)));
    return std::nullopt;
}

// Midnight (local time) of a stored year-month-day; a date and time are taken as they are.
std::optional<QDateTime> dateFromText(const QString& text) {
    const QString t = text.trimmed();
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return day.startOfDay();
    for (const QString& form : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        const QDateTime when = QDateTime::fromString(t, form);
        if (when.isValid())
            return when;
    }
    return std::nullopt;
}

void applyCutter(const Json& prefs) {
    const std::optional<QString> selection = textValue(prefs, "PREF_CutterSelection");
    if (!selection || selection->isEmpty())
        return;
    const std::optional<QString> port = textValue(prefs, "PREF_CutterPort");
    if (!port || port->isEmpty())
        return;
    const QStringList fields = port->split(u'|');
    if (fields.size() < 2) {
        logProblem(QStringLiteral("\"PREF_CutterPort\" is neither \"CUPS|queue\" nor \"vendor|product\"; no "
                                  "cutter is selected."));
        return;
    }
    CutterUtilities::mycutter.reset();
    const bool cups = Text::equalsCI(fields[0], QStringLiteral("CUPS"));
    // A queue's cutter is reached through CUPS only: opening a USB device named by the queue's text would be
    // meaningless, so the USB ids stay unset.
    auto cutter =
        cups ? std::make_shared<Cutter>(QString(), QString()) : std::make_shared<Cutter>(fields[0], fields[1]);
    cutter->DeviceName = *selection;
    if (cups)
        cutter->QueName = fields[1];
    CutterUtilities::mycutter = cutter;
    CutterUtilities::CUPS = cups;
}

void applyMode(const Json& prefs) {
    const std::optional<QString> mode = textValue(prefs, "PREF_Advanced");
    if (!mode)
        return;
    setting = *mode;
    // The switch takes the word of the mode being left.
    QString leaving = QStringLiteral("Simple");
    if (!Text::equalsCI(*mode, QStringLiteral("Advanced"))) {
        setting = QStringLiteral("Simple");
        leaving = QStringLiteral("Advanced");
    }
    if (WindowMainHost* window = WindowMainHost::current()) {
        window->showAdvancedSimple(leaving);
    } else if (leaving == QStringLiteral("Advanced")) {
        Advanced = 0;
        setting = QStringLiteral("Simple");
    } else {
        Advanced = 1;
        setting = QStringLiteral("Advanced");
    }
}

void applyDate(const Json& prefs, const char* name, std::optional<QDateTime>& stamp) {
    const std::optional<QString> text = textValue(prefs, name);
    if (!text || text->isEmpty())
        return;
    const std::optional<QDateTime> when = dateFromText(*text);
    if (!when) {
        logProblem(QStringLiteral("\"%1\" is not a date; it is ignored.").arg(QString::fromLatin1(name)));
        return;
    }
    // A stamp from the future (a clock set wrong once, a hand-edited file) would hold its refresh off until that
    // day comes.
    if (*when > Clock::now()) {
        logProblem(QStringLiteral("\"%1\" lies in the future; it is ignored.").arg(QString::fromLatin1(name)));
        return;
    }
    stamp = *when;
}

void applyScaling(const Json& prefs) {
    const Json* scaling = member(prefs, "Scaling");
    if (!scaling)
        return;
    if (!scaling->is_object()) {
        logProblem(QStringLiteral("\"Scaling\" is not an object; the stored scales are left as they are."));
        return;
    }
    UPD_DB_ScalingInfo_Compare(Json{{"Scaling", *scaling}});
}

// Applies one key; whatever goes wrong with it is logged and the next key still applies.
template <class F> void guarded(const char* key, F&& apply) {
    try {
        apply();
    } catch (const std::exception& e) {
        logProblem(QStringLiteral("\"%1\" could not be applied: %2")
                       .arg(QString::fromLatin1(key), QString::fromUtf8(e.what())));
    }
}

} // namespace

void UTL_ReadPrefs() {
    Preferences::g_read = true;
    Json prefs = Json::object();
    guarded("file", [&] { prefs = loadFile(); });
    guarded("PREF_CutterSelection", [&] { applyCutter(prefs); });
    guarded("PREF_Advanced", [&] { applyMode(prefs); });
    guarded("EulaAccepted", [&] {
        if (const std::optional<QString> eula = textValue(prefs, "EulaAccepted"))
            Eula = *eula;
    });
    guarded("UpgradeCheck", [&] { applyDate(prefs, "UpgradeCheck", UpgradeCheck); });
    guarded("FilterCheck", [&] { applyDate(prefs, "FilterCheck", FilterCheck); });
    guarded("CalibrationCheck", [&] { applyDate(prefs, "CalibrationCheck", CalibrationCheck); });
    guarded("AllowedStage", [&] {
        const std::optional<QString> stage = textValue(prefs, "AllowedStage");
        App::Astage = stage && !stage->isEmpty() ? *stage : QStringLiteral("3");
    });
    guarded("Scaling", [&] { applyScaling(prefs); });
}

// --- Writing ----------------------------------------------------------------------------------------------

void UTL_WritePrefs() {
    Json prefs = Json::object();
    if (const std::shared_ptr<Cutter> cutter = CutterUtilities::mycutter) {
        prefs["PREF_CutterSelection"] = JsonUtil::toStd(cutter->DeviceName);
        // The module flag decides, not the cutter's own: the send path sets that one only when it sends.
        const QString port = CutterUtilities::CUPS
                                 ? QStringLiteral("CUPS|") + cutter->QueName
                                 : QString::number(cutter->VendorID) + u'|' + QString::number(cutter->ProductID);
        prefs["PREF_CutterPort"] = JsonUtil::toStd(port);
    } else {
        prefs["PREF_CutterPort"] = "";
    }
    if (Advanced == 0)
        setting = QStringLiteral("Simple");
    else if (Advanced == 1)
        setting = QStringLiteral("Advanced");
    prefs["PREF_Advanced"] = JsonUtil::toStd(setting);
    prefs["EulaAccepted"] = JsonUtil::toStd(Eula);
    prefs["UpgradeCheck"] = storedDate(UpgradeCheck);
    prefs["FilterCheck"] = storedDate(FilterCheck);
    prefs["CalibrationCheck"] = storedDate(CalibrationCheck);
    // Final releases only ("3") is the default and is not stored.
    if (!App::Astage.isEmpty() && App::Astage != QStringLiteral("3"))
        prefs["AllowedStage"] = JsonUtil::toStd(App::Astage);
    UPD_DB_ScalingInfo_Get();
    if (!ScaledPaths.empty())
        prefs["Scaling"] = UTL_Create_JSON_scalearray();

    const std::string text = prefs.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    const QString folder = RORA::AppSupport();
    if (folder.isEmpty()) {
        logProblem(QStringLiteral("there is no data folder; the preferences are not written."));
        return;
    }
    const QDir dir(folder);
    QString error;
    if (!SafeFile::write(dir.filePath(fileName()), QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error,
                         Seams::active().prefsWriteObserver)) {
        Ui::MsgBox(kWriteError + error);
        return;
    }
    // The older file would be read in preference to the new one: it goes once the new one is in place. A
    // removal that fails is tried again by the next write.
    const QString legacy = dir.filePath(legacyFileName());
    if (QFileInfo(legacy).isFile())
        QFile::remove(legacy);
}

} // namespace Module1
