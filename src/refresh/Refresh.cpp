#include "refresh/Refresh.h"

#include "data/Module1.h"
#include "cutter/CutterUtilities.h"
#include "prefs/Preferences.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "service/HTTP.h"
#include "service/MerImport.h"
#include "platform/Text.h"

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

QString downloadList(const QString& file) {
    return HTTP::HTTP_Get(file, Settings::get().fileServerUrl, kListsFolder);
}

} // namespace

QString UPD_VEH_VehiclesNew() {
    UpdatingFlag updating;
    const QString reply = downloadList(QStringLiteral("Vehicles.mer"));
    if (Refresh::isFailure(reply))
        return reply;
    UPD_DB_ImportVehiclesSQLNew(reply);
    return QStringLiteral("ok");
}

QString UPD_Calibration() {
    const QDateTime start = Clock::now();
    UpdatingFlag updating;
    const QString reply = downloadList(QStringLiteral("calibration.mer"));
    if (Refresh::isFailure(reply))
        return reply;
    if (!reply.isEmpty())
        UPD_DB_ImportCalibration(reply);
    CalibrationCheck = start;
    return QString();
}

QString UPD_CUT_Get_File() {
    if (!HTTP::URLConnect)
        return QStringLiteral("error");
    UpdatingFlag updating;
    return downloadList(QStringLiteral("cuttersettings_v2.json"));
}

bool UpdateCheck() {
    return Refresh::runSchedule(Clock::now(),
                                {&UPD_CUT_Get_File, &UPD_DB_UpdateCutterSettings, &UPD_Calibration, &UTL_WritePrefs});
}

} // namespace Module1
