#include "service/Refresh.h"

// Until the download client exists the server counts as unreachable: start-up then works from the local tables.
namespace Module1 {

QString UPD_VEH_VehiclesNew() {
    return QStringLiteral("error.Network");
}

QString UPD_Calibration() {
    return QStringLiteral("error.Network");
}

} // namespace Module1
