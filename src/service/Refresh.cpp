#include "service/Refresh.h"

#include "app/Module1.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"

namespace Refresh {

namespace {

std::function<QDateTime()> g_clock;

const bool registered = (ModuleState::registerReset([] { g_clock = nullptr; }), true);

} // namespace

QDateTime now() {
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock) {
    g_clock = std::move(clock);
}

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

// Until the download client exists the server counts as unreachable: start-up then works from the local tables.
namespace Module1 {

QString UPD_VEH_VehiclesNew() {
    return QStringLiteral("error.Network");
}

QString UPD_Calibration() {
    return QStringLiteral("error.Network");
}

} // namespace Module1
