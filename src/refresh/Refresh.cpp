#include "refresh/Refresh.h"

#include "data/Module1.h"
#include "cutter/CutterUtilities.h"
#include "prefs/Preferences.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "service/HTTP.h"
#include "service/MerImport.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace Refresh {

bool isFailure(const QString& reply) {
    return Text::startsWithCI(reply, QStringLiteral("error"));
}

bool isFailure(const QByteArray& reply) {
    // "error" has no letter that another character folds to, so ASCII's letter case is the text's.
    return reply.size() >= 5 && qstrnicmp(reply.constData(), "error", 5) == 0;
}

bool runSchedule(const QDateTime& now, const Steps& steps) {
    // A due update check of the program comes first; the table refreshes wait for the next pass.
    if (!Module1::UpgradeCheck)
        Module1::UpgradeCheck = now;
    else if (now > Module1::UpgradeCheck->addDays(1))
        return true;

    if (!Module1::FilterCheck) {
        Module1::FilterCheck = now;
    } else if (now > Module1::FilterCheck->addDays(7)) {
        const QByteArray reply = steps.getCutterSettings();
        if (!isFailure(reply) && !reply.isEmpty())
            steps.importCutterSettings(reply);
        // A failed download is not retried before the next seven days either.
        Module1::FilterCheck = now;
    }

    if (!Module1::CalibrationCheck)
        Module1::CalibrationCheck = now;
    else if (now > Module1::CalibrationCheck->addDays(7))
        steps.downloadCalibration();

    steps.writePrefs();
    return true;
}

} // namespace Refresh

namespace Module1 {

namespace {

// The folder of the server's lists.
const QString kListsFolder = QStringLiteral("/Update50/sprt/");

// Module1::Updating is True for the time of a download and its import, whatever way the operation ends.
class UpdatingFlag {
public:
    UpdatingFlag() { Updating = true; }
    ~UpdatingFlag() { Updating = false; }
    UpdatingFlag(const UpdatingFlag&) = delete;
    UpdatingFlag& operator=(const UpdatingFlag&) = delete;
};

HTTP::Download downloadList(const QString& file, const HTTP::ReplyLimit& limit) {
    return HTTP::download(file, Settings::get().fileServerUrl, kListsFolder, limit);
}

// A reply with an error status is the server's page, not the file: the user learns what the server said (the
// account refused, an error status) rather than what the import would make of the page. Nothing reached the
// database, so this is no database error. A wrong account fails every download of the start alike: one box.
bool isFile(const HTTP::Download& reply, const QString& file) {
    const QString problem = MerImport::statusProblem(reply.status);
    if (problem.isEmpty())
        return true;
    Ui::MsgBoxOnce(MerImport::accountRefused(reply.status) ? QStringLiteral("file server: account refused")
                                                           : QStringLiteral("file server: error status"),
                   QStringLiteral("%1 could not be downloaded: %2.").arg(file, problem));
    return false;
}

} // namespace

// The lists and the settings are read straight from the bytes that came: a list of megabytes is held once.
QString UPD_VEH_VehiclesNew() {
    UpdatingFlag updating;
    const HTTP::Download reply = downloadList(QStringLiteral("Vehicles.mer"), HTTP::ReplyLimits::VehicleList);
    if (Refresh::isFailure(reply.utf8))
        return QString::fromUtf8(reply.utf8);
    if (isFile(reply, MerImport::vehicleList().fileName))
        UPD_DB_ImportVehiclesSQLNew(reply.utf8);
    return QStringLiteral("ok");
}

QString UPD_Calibration() {
    const QDateTime start = Clock::now();
    UpdatingFlag updating;
    const HTTP::Download reply = downloadList(QStringLiteral("calibration.mer"), HTTP::ReplyLimits::CalibrationList);
    if (Refresh::isFailure(reply.utf8))
        return QString::fromUtf8(reply.utf8);
    if (!reply.utf8.isEmpty() && isFile(reply, MerImport::calibrationList().fileName))
        UPD_DB_ImportCalibration(reply.utf8);
    CalibrationCheck = start;
    return QString();
}

QByteArray UPD_CUT_Get_File() {
    if (!HTTP::URLConnect)
        return QByteArrayLiteral("error");
    UpdatingFlag updating;
    const QString file = QStringLiteral("cuttersettings_v2.json");
    HTTP::Download reply = downloadList(file, HTTP::ReplyLimits::CutterSettings);
    if (Refresh::isFailure(reply.utf8))
        return reply.utf8;
    // As for the lists: an error page is no settings file, and its callers import whatever does not begin with
    // "error".
    if (!isFile(reply, file))
        return QByteArrayLiteral("error.Status");
    return std::move(reply.utf8);
}

bool UpdateCheck() {
    return Refresh::runSchedule(
        Clock::now(), {&UPD_CUT_Get_File, [](const QByteArray& settings) { UPD_DB_UpdateCutterSettings(settings); },
                       &UPD_Calibration, &UTL_WritePrefs});
}

} // namespace Module1
