#pragma once
// Downloads of the server's tables and template data, and the refresh schedule.
#include <QString>

namespace Module1 {

// Downloads "Vehicles.mer" and imports it into table Vehicle: "ok", or the download's text beginning "error".
QString UPD_VEH_VehiclesNew();
// Downloads "calibration.mer" and imports it into table Calibration: "" on success, or a text beginning "error".
QString UPD_Calibration();

} // namespace Module1
