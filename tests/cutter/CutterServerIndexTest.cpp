// The cutter index text from the server file, as the program reads it before the local table is in use.
#include "CutterDbFixture.h"
#include "support/QtPrint.h"

#include "service/HTTP.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

class CutterServerIndex : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        // A new connector for each test keeps the state of one connection from reaching the next
        // test.
        HTTP::URLConnect = std::make_shared<HTTP::URLConnector>();
        // With this flag off, GetCutterIndex asks the service and not the local table.
        CU::localsettings = false;
    }
    static QString sampleFile() {
        // ASSERT macros need a void function, so a file that cannot be opened is reported by
        // EXPECT and the text is then empty.
        QFile file(TestEnv::sourceDir() + "/tools/fakeservice/data/Update50/sprt/cuttersettings_v2.json");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
};

} // namespace

TEST_F(CutterServerIndex, ServerFileTextAsDownloaded) {
    EXPECT_EQ(CU::GetCutterIndex(), sampleFile());
    const auto requests = service().requestsTo("/Update50/sprt/cuttersettings_v2.json");
    EXPECT_EQ(requests.size(), 1u);
}

// A failure comes back as ordinary text beginning with "error.", so callers have to look at the
// text itself. The 404 is cleared before the connection is dropped, so that each answer has one
// cause.
TEST_F(CutterServerIndex, FailureTextsPassThrough) {
    service().failWith("/Update50/sprt/cuttersettings_v2.json", 404, "404 Not Found");
    EXPECT_EQ(CU::GetCutterIndex(), "error.NotFound");
    service().clearFailures();
    service().dropConnection("/Update50/sprt/cuttersettings_v2.json");
    EXPECT_EQ(CU::GetCutterIndex(), "error.Network");
}

// A filter item may contain ";" and ",", since lists are split at "|" alone.
TEST_F(CutterServerIndex, TextFormLoaderReadsTheServerFile) {
    CutterDb::setCurrentCutter("Vinylcraft_Pro60 (USB)");
    CU::SetCutterSettings();
    EXPECT_EQ(CU::Header, QStringList());
    EXPECT_EQ(CU::Filter, QStringList{"PR;PD,~esc~PD"});
    EXPECT_EQ(CU::Footer, QStringList({"25.4", "PU;~esc~XF##"}));
    EXPECT_DOUBLE_EQ(CU::PostFeed, 1.5);
}

// An index that could not be read keeps the rules and gives one message, while an index without a
// match clears them.
TEST_F(CutterServerIndex, UnreachableServerKeepsTheRules) {
    service().dropConnection(".*");
    CutterDb::setCurrentCutter("Acme_X100 (USB)");
    CU::Header = {"kept-h"};
    CU::Filter = {"kept-f"};
    CU::PostFeed = 3;
    CU::SetCutterSettings();
    EXPECT_EQ(CU::Header, QStringList{"kept-h"});
    EXPECT_EQ(CU::Filter, QStringList{"kept-f"});
    EXPECT_DOUBLE_EQ(CU::PostFeed, 3);
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_EQ(testUi().messages[0], "The cutter settings could not be read; the plotter's rules were not loaded.");
}
