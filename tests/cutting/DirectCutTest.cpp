// The direct cut of the Simple mode end to end: a template row as the template list has it, the stand-in Data
// API, a real CUPS queue on the private scheduler and the virtual cutter as that queue's device.
#include "support/QtPrint.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/SampleCutRecord.h"
#include "support/TestEnv.h"
#include "support/VirtualCutterQueue.h"

#include "data/AppRows.h"
#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutRecord.h"
#include "cutting/DirectCut.h"
#include "fakeservice/routes/DataApi.h"
#include "platform/Json.h"
#include "platform/Settings.h"
#include "service/HTTP.h"
#include "service/TemplateData.h"
#include "virtualcutter/VirtualCutter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

const QString kWindshield = QStringLiteral("FF150_T_Windshield");

// A test takes a template's row from the service's list, runs the direct cut on it and checks both
// ends: the bytes the virtual cutter received and the record the service stored. It also looks at
// the state a cut leaves behind, the current path and the length, which differs between a cut that
// was tried and one that stopped for want of a cutter.
class DirectCut : public FakeServiceFixture {
protected:
    // Set when the fixture is constructed, before any cut, so expectRecord() has the earliest date
    // a record can bear.
    const QDateTime started = QDateTime::currentDateTime();

    // No cutter is chosen here. Tests that need one start a virtual queue or call useQueue(), and
    // the test for a missing cutter depends on none being set.
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        Module1::setting = QStringLiteral("Simple");
        chooseSampleVehicle();
    }

    // Returns the service's live state, so records and sessions read through it are those of the
    // moment of the call.
    FakeService::DataApiState& api() { return service().state<FakeService::DataApiState>(); }

    // The values of a template's row, as the template list builds it from the template service's list.
    Cutting::TemplateRowValues row(const QString& path) {
        const AppRows::JsonRows list = AppRows::fromJsonArray(Module1::getTemplateInfo(QStringLiteral("FF150")), 3);
        for (const QStringList& r : list.rows) {
            // value(0) yields an empty string for a row without columns, where r[0] would be out
            // of range. The scale values are left empty; a test that wants scaling fills them in
            // afterwards.
            if (r.value(0) == path)
                return {r[0], r[1], r[2], r[3], QString(), QString()};
        }
        // Records the failure but does not end the test, so an empty row is returned for the
        // caller to go on with.
        ADD_FAILURE() << "no row " << path.toStdString();
        return {};
    }

    // Chooses a cutter by queue name without starting a queue, for tests that put their own lp in
    // place of the real one.
    void useQueue(const QString& queue) {
        auto c = std::make_shared<Cutter>(QString(), QString());
        c->DeviceName = QStringLiteral("Virtual Cutter (CUPS)");
        c->QueName = queue;
        CU::mycutter = c;
        CU::CUPS = true;
    }

    // The record the service stored for the cut, in the order it stored it.
    Json storedRecord() {
        const auto records = api().records("CutREST");
        // The expectation does not stop the function, so the empty case is handled separately
        // before the first record is read.
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? Json() : records[0].fieldData;
    }

    // The stored record is the one this cut should have made (its date that of the test's start or of now).
    void expectRecord(const QString& scaleX, const QString& scaleY) {
        // The expected record is dated now, but a cut made just before midnight carries the
        // earlier date. If the stored date equals that of the test's start, it is taken over into
        // the expected record; any other date still counts as a difference.
        const Json stored = storedRecord();
        Json expected = expectedRecord(scaleX, scaleY);
        const std::string startDate = Cutting::cutRecordDate(started).toStdString();
        if (stored.is_object() && stored.value("Date", "") == startDate)
            expected["Date"] = startDate;
        EXPECT_EQ(stored, expected) << stored.dump();
    }

    static Json expectedRecord(const QString& scaleX, const QString& scaleY) {
        return sampleWindshieldCutRecord(Cutting::cutRecordDate(QDateTime::currentDateTime()), scaleX, scaleY);
    }
};

// The whole path with no scaling: the job is made from the configured header and the fetched
// plotter data, goes through CUPS and arrives at the virtual cutter. After success there are no
// messages or questions, the session is closed, the current path is empty and the length is back
// at 0.
TEST_F(DirectCut, TemplateRowReachesTheCutterAndTheServiceKeepsItsRecord) {
    SKIP_WITHOUT_CUPS();
    VirtualCutterQueue cutter;
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    CU::Header = QStringList{QStringLiteral("IN;~esc~IN;VS10;")};
    Module1::currentPath = kWindshield;
    const QString hpgl = sampleFF150PlotterData(kWindshield);
    // Makes sure the data begins with "IN;" before the expected job is put together, since mid(3)
    // below drops exactly those three characters.
    ASSERT_TRUE(hpgl.startsWith(u"IN;PU0,0;PD58928,0;")) << hpgl.toStdString();

    EXPECT_EQ(Cutting::DirectCut(row(kWindshield)), Cutting::DirectCutResult::Sent);

    // The job should arrive as "IN;VS10;", then the plotter data without its own "IN;", then one
    // line feed.
    EXPECT_EQ(cutter.nextCut(QStringLiteral("directcut-windshield")),
              (QStringLiteral("IN;VS10;") + hpgl.mid(3) + u'\n').toUtf8());
    expectRecord(QString(), QString());
    EXPECT_EQ(api().records("CutREST").at(0).script, "UploadCutData");
    EXPECT_TRUE(api().openSessions().empty());
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'|').toStdString();
    EXPECT_TRUE(testUi().questions.empty());
    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(CU::tlength, 0);
}

TEST_F(DirectCut, ScaledTemplateReachesTheCutterWithItsScalePrefix) {
    SKIP_WITHOUT_CUPS();
    VirtualCutterQueue cutter;
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    Cutting::TemplateRowValues values = row(kWindshield);
    values.scaleX = QStringLiteral("-.10"); // width 6.0: 5.9 / 6 = 0.983
    values.scaleY = QStringLiteral(".25");  // length 58.0: 58.25 / 58 = 1.004

    EXPECT_EQ(Cutting::DirectCut(values), Cutting::DirectCutResult::Sent);

    const QString hpgl = sampleFF150PlotterData(kWindshield);
    EXPECT_EQ(cutter.nextCut(QStringLiteral("directcut-windshield-scaled")),
              (QStringLiteral("IN;IP,0,0SC0,1.004,0,0.983,2;") + hpgl.mid(3) + u'\n').toUtf8());
    expectRecord(QStringLiteral("-.10"), QStringLiteral(".25"));
    EXPECT_TRUE(testUi().questions.empty());
}

// The virtual queue is running but set to reject jobs, so the failure comes from CUPS itself and
// its own wording ends up in the response. The user gets a warning question, not a message box.
TEST_F(DirectCut, QueueThatRefusesTheJobShowsTheSendWarningNamingTheCutter) {
    SKIP_WITHOUT_CUPS();
    VirtualCutterQueue cutter;
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    ASSERT_TRUE(cutter.queue().reject()) << cutter.queue().error().toStdString();
    Module1::currentPath = kWindshield;

    EXPECT_EQ(Cutting::DirectCut(row(kWindshield)), Cutting::DirectCutResult::NotSent);

    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message,
              QStringLiteral("There was an error sending to the  Virtual Cutter (CUPS)"));
    EXPECT_EQ(testUi().questions[0].icon, Ui::Question::Icon::Caution);
    EXPECT_TRUE(CU::response.startsWith(QStringLiteral("Error: "))) << CU::response.toStdString();
    EXPECT_TRUE(CU::response.contains(u"not accepting jobs")) << CU::response.toStdString();
    EXPECT_TRUE(testUi().messages.isEmpty());
    // The cut was recorded before the send; the cutter got nothing.
    expectRecord(QString(), QString());
    EXPECT_EQ(cutter.jobCount(), 0);
    // A refused job clears the current path and the length just as a sent one does.
    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(CU::tlength, 0);
}

// The check for a cutter comes before any request to the service. This early end leaves the
// current path alone and keeps the length, 58 from the row's "58.0", whereas a failed fetch or
// send clears both.
TEST_F(DirectCut, WithoutACutterNothingIsBuiltFetchedOrSent) {
    Module1::currentPath = kWindshield;

    EXPECT_EQ(Cutting::DirectCut(row(kWindshield)), Cutting::DirectCutResult::NoPlotter);

    EXPECT_EQ(testUi().messages, QStringList{QStringLiteral("No Plotter Selected!")});
    EXPECT_TRUE(service().requestsTo("/fmi/.*").empty());
    EXPECT_EQ(Module1::currentPath, kWindshield);
    EXPECT_EQ(CU::tlength, 58);
}

TEST_F(DirectCut, TemplateTheServiceCannotGiveIsNotSent) {
    // This lp leaves a file behind when it runs, so the absence of that file afterwards shows that
    // no send was tried.
    const QString lp =
        TestEnv::writeScript(QStringLiteral("lp"), QStringLiteral("cat >'%1/lp-ran'\n").arg(TestEnv::tempDir()));
    Settings s = Settings::get();
    s.lpPath = lp;
    Settings::set(s);
    useQueue(QStringLiteral("AnyQueue"));
    Cutting::TemplateRowValues values = row(kWindshield);
    // The row is genuine except for its path, which the service does not know, so the fetch is the
    // step that fails.
    values.path = QStringLiteral("FF150_T_Withdrawn");
    values.scaleY = QStringLiteral(".25");
    Module1::currentPath = values.path;
    // Plotter data as an earlier cut might have left it. With a Y correction set as well, a cut
    // that went on after the failed fetch would change this text or send it.
    CU::pltData = QStringLiteral("IN;PD1,1;");

    EXPECT_EQ(Cutting::DirectCut(values), Cutting::DirectCutResult::NotFetched);

    EXPECT_EQ(testUi().messages, QStringList{QStringLiteral("Unable to connect to Template Library")});
    EXPECT_TRUE(testUi().questions.empty());
    EXPECT_FALSE(QFileInfo::exists(TestEnv::tempDir() + QStringLiteral("/lp-ran")));
    EXPECT_EQ(CU::pltData, u"IN;PD1,1;"); // neither replaced nor scaled
    EXPECT_TRUE(api().openSessions().empty());
    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(CU::tlength, 0);
}

} // namespace
