/*
 * Checks which steps Refresh::runSchedule takes and which stamps it moves. Each test sets the
 * three global stamps in Module1, runs a pass at the fixed time kNow with callbacks as the steps,
 * then compares the stamps or the recorded calls with what it expects. The stamps outlive a test,
 * so each test sets all three before its first pass.
 */
#include "support/QtPrint.h"
#include "platform/Seams.h"
#include "data/Module1.h"
#include "refresh/Refresh.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

const QDateTime kNow(QDate(2024, 5, 15), QTime(10, 30));

// Turns an age into a stamp: 24 * 8 hours gives 7 May 10:30. An unset age gives an unset stamp,
// which is not the same as age 0, the stamp kNow.
std::optional<QDateTime> ago(std::optional<qint64> hours) {
    if (!hours)
        return std::nullopt;
    return kNow.addSecs(-*hours * 3600);
}

// Records what a pass of the schedule did.
struct Recorder {
    QByteArray cutterReply = QByteArrayLiteral("{\"Maker\":{}}");
    QStringList calls;
    // The callbacks hold a pointer to this Recorder, so it must outlive the returned steps and
    // stay where it is.
    Refresh::Steps steps() {
        return {[this] {
                    calls << "getCutterSettings";
                    return cutterReply;
                },
                [this](const QByteArray& text) { calls << "import " + QString::fromUtf8(text); },
                [this] {
                    calls << "calibration";
                    // The calibration step sets its own stamp; the schedule leaves that to it when
                    // calibration is due.
                    Module1::CalibrationCheck = kNow;
                    return QString();
                },
                [this] { calls << "writePrefs"; }};
    }
};

} // namespace

TEST(RefreshSchedule, Passes) {
    struct Case {
        const char* name;
        std::optional<qint64> upgrade, filter, calibration; // age of each stamp in hours, or unset
        QStringList calls;
        // Expected ages after the pass; 0 means the stamp was set to kNow.
        std::optional<qint64> upgradeAfter, filterAfter, calibrationAfter;
    } cases[] = {
        {"first pass sets every stamp", {}, {}, {}, {"writePrefs"}, 0, 0, 0},
        {"update check due: nothing else", 48, 24 * 30, 24 * 30, {}, 48, 24 * 30, 24 * 30},
        {"cutter table due",
         12,
         24 * 8,
         24 * 3,
         {"getCutterSettings", "import {\"Maker\":{}}", "writePrefs"},
         12,
         0,
         24 * 3},
        {"calibration due", 1, 24, 24 * 7 + 1, {"calibration", "writePrefs"}, 1, 24, 0},
        {"both due",
         1,
         24 * 7 + 1,
         24 * 9,
         {"getCutterSettings", "import {\"Maker\":{}}", "calibration", "writePrefs"},
         1,
         0,
         0},
        {"exactly one interval old is not due", 24, 24 * 7, 24 * 7, {"writePrefs"}, 24, 24 * 7, 24 * 7},
        {"unset stamps beside a kept one", 5, {}, 24 * 2, {"writePrefs"}, 5, 0, 24 * 2},
    };
    for (const Case& c : cases) {
        Module1::UpgradeCheck = ago(c.upgrade);
        Module1::FilterCheck = ago(c.filter);
        Module1::CalibrationCheck = ago(c.calibration);
        Recorder rec;
        // The result is true even for the pass that stops at a due update check.
        EXPECT_TRUE(Refresh::runSchedule(kNow, rec.steps())) << c.name;
        EXPECT_EQ(rec.calls, c.calls) << c.name;
        EXPECT_EQ(Module1::UpgradeCheck, ago(c.upgradeAfter)) << c.name;
        EXPECT_EQ(Module1::FilterCheck, ago(c.filterAfter)) << c.name;
        EXPECT_EQ(Module1::CalibrationCheck, ago(c.calibrationAfter)) << c.name;
    }
}

TEST(RefreshSchedule, FailedCutterDownloadImportsNothingButWaitsAnotherWeek) {
    // An empty reply counts as a failure too, just like the error texts.
    for (const char* reply : {"error.Network", "error.NotFound", "Error", ""}) {
        Module1::UpgradeCheck = kNow;
        Module1::FilterCheck = kNow.addDays(-10);
        Module1::CalibrationCheck = kNow;
        Recorder rec;
        rec.cutterReply = reply;
        EXPECT_TRUE(Refresh::runSchedule(kNow, rec.steps()));
        EXPECT_EQ(rec.calls, QStringList({"getCutterSettings", "writePrefs"})) << reply;
        // The stamp moves although nothing was imported, so the next try waits a full interval.
        EXPECT_EQ(Module1::FilterCheck, kNow) << reply;
    }
}

TEST(RefreshSchedule, FailedCalibrationIsDueAgain) {
    Module1::UpgradeCheck = kNow;
    Module1::FilterCheck = kNow;
    const QDateTime old = kNow.addDays(-8);
    Module1::CalibrationCheck = old;
    // This calibration step fails and sets no stamp, so the eight-day-old one must survive and
    // stay due.
    Refresh::Steps steps{[] { return QByteArray(); }, [](const QByteArray&) {},
                         [] { return QStringLiteral("error.Network"); }, [] {}};
    EXPECT_TRUE(Refresh::runSchedule(kNow, steps));
    EXPECT_EQ(Module1::CalibrationCheck, old);
}

TEST(RefreshSchedule, AnImportErrorPassesToTheCallerAndKeepsStampsSetSoFar) {
    Module1::UpgradeCheck.reset();
    Module1::FilterCheck = kNow.addDays(-8);
    Module1::CalibrationCheck.reset();
    Recorder rec;
    Refresh::Steps steps = rec.steps();
    steps.importCutterSettings = [](const QByteArray&) { throw std::runtime_error("not JSON"); };
    EXPECT_THROW(Refresh::runSchedule(kNow, steps), std::runtime_error);
    // The unset upgrade stamp is filled before the import runs. The filter stamp would move only
    // after it, and the throw ends the pass before calibration is reached.
    EXPECT_EQ(Module1::UpgradeCheck, kNow);
    EXPECT_EQ(Module1::FilterCheck, kNow.addDays(-8));
    EXPECT_FALSE(Module1::CalibrationCheck);
}

TEST(RefreshSchedule, IntervalsAreCalendarDaysFromMidnightOfTheStampedDay) {
    // After a restart the stamps come back as midnight of their day.
    Module1::UpgradeCheck = QDateTime(QDate(2024, 5, 14), QTime(0, 0));
    Module1::FilterCheck = QDateTime(QDate(2024, 5, 8), QTime(0, 0));
    // Exactly 168 hours before kNow, so not yet due, while the filter stamp from midnight of the
    // same day is 178.5 hours old and due.
    Module1::CalibrationCheck = QDateTime(QDate(2024, 5, 8), QTime(10, 30));
    Recorder rec;
    EXPECT_TRUE(Refresh::runSchedule(kNow, rec.steps()));
    // Upgrade: 34.5 hours, due: the pass ends at once.
    EXPECT_TRUE(rec.calls.isEmpty());

    Module1::UpgradeCheck = QDateTime(QDate(2024, 5, 15), QTime(0, 0));
    EXPECT_TRUE(Refresh::runSchedule(kNow, rec.steps()));
    // The first pass recorded nothing, so these calls all come from the second one, where the
    // upgrade stamp is only 10.5 hours old.
    EXPECT_EQ(rec.calls, QStringList({"getCutterSettings", "import {\"Maker\":{}}", "writePrefs"}));
}
