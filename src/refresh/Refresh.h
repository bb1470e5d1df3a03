#pragma once
// Downloads of the server's tables ("Vehicles.mer", "calibration.mer", "cuttersettings_v2.json") and the
// refresh schedule that decides when they are fetched again.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace Refresh {

// The steps a pass of the schedule may take.
struct Steps {
    std::function<QByteArray()> getCutterSettings;               // the settings file's UTF-8 or a failure text
    std::function<void(const QByteArray&)> importCutterSettings; // into table Cutter
    std::function<QString()> downloadCalibration;                // stamps Module1::CalibrationCheck itself
    std::function<void()> writePrefs;                            // stores the stamps
};

// One pass of the schedule at the given time, on the stamps of Module1: answers True at once when an update
// check of the program is due; otherwise refreshes the cutter model table and the calibration patterns when
// their seven days have passed, writes the preferences and answers True. Unset stamps are set to now.
bool runSchedule(const QDateTime& now, const Steps& steps);

// True when a download's reply is a failure ("error" in its first five characters, any letter case).
bool isFailure(const QString& reply);
bool isFailure(const QByteArray& reply);

} // namespace Refresh

namespace Module1 {

// Downloads "Vehicles.mer" and imports it into table Vehicle: "ok", or the download's text beginning "error".
QString UPD_VEH_VehiclesNew();
// Downloads "calibration.mer" and imports it into table Calibration: "" on success, or a text beginning "error".
QString UPD_Calibration();
// Downloads "cuttersettings_v2.json": its text as it came, as UTF-8 (read by the import without a second copy as
// text), "error" before the connection objects exist, or the download's failure text. Nothing is imported here.
QByteArray UPD_CUT_Get_File();
// The refresh schedule, run when the main window opens and once a day: True (on both of its exits).
bool UpdateCheck();

} // namespace Module1
