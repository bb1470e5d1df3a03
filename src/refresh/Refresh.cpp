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

bool runSchedule(const QDateTime& now, const Steps& steps) {
    // A due update check of the program comes first; the table refreshes wait for the next pass.
    if (!Module1::UpgradeCheck)
        Module1::UpgradeCheck = now;
    else if (now > Module1::UpgradeCheck->addDays(1))
        return true;

    if (!Module1::FilterCheck) {
        Module1::FilterCheck = now;
    } else if (now > Module1::FilterCheck->addDays(7)) {
        const QString reply = steps.getCutterSettings();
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

// A reply with an error status is the server's page, not the list: the user learns what the server said (the
// account refused, an error status) rather than what the import would make of the page.
bool isList(const HTTP::Download& reply, const MerImport::Destination& dest) {
    const QString problem = MerImport::statusProblem(reply.status);
    if (problem.isEmpty())
        return true;
    Ui::MsgBox(MerImport::refusal(dest, problem));
    return false;
}

} // namespace

QString UPD_VEH_VehiclesNew() {
    UpdatingFlag updating;
    const HTTP::Download reply = downloadList(QStringLiteral("Vehicles.mer"), HTTP::ReplyLimits::VehicleList);
    if (Refresh::isFailure(reply.text))
        return reply.text;
    if (isList(reply, MerImport::vehicleList()))
        UPD_DB_ImportVehiclesSQLNew(reply.text);
    return QStringLiteral("ok");
}

QString UPD_Calibration() {
    const QDateTime start = Clock::now();
    UpdatingFlag updating;
    const HTTP::Download reply = downloadList(QStringLiteral("calibration.mer"), HTTP::ReplyLimits::CalibrationList);
    if (Refresh::isFailure(reply.text))
        return reply.text;
    if (!reply.text.isEmpty() && isList(reply, MerImport::calibrationList()))
        UPD_DB_ImportCalibration(reply.text);
    CalibrationCheck = start;
    return QString();
}

QString UPD_CUT_Get_File() {
    if (!HTTP::URLConnect)
        return QStringLiteral("error");
    UpdatingFlag updating;
    return downloadList(QStringLiteral("cuttersettings_v2.json"), HTTP::ReplyLimits::CutterSettings).text;
}

bool UpdateCheck() {
    return Refresh::runSchedule(Clock::now(),
                                {&UPD_CUT_Get_File, &UPD_DB_UpdateCutterSettings, &UPD_Calibration, &UTL_WritePrefs});
}

} // namespace Module1
