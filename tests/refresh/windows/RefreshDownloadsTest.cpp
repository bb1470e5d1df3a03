// The table downloads against the stand-in file server with its sample lists: the rows they leave, the
// failure texts, the stamps and the Updating flag.
#include "support/DbRows.h"
#include "support/QtPrint.h"
#include "platform/Seams.h"

#include "app/AppStartup.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "platform/Settings.h"
#include "service/HTTP.h"
#include "service/MerImport.h"
#include "refresh/Refresh.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QDateTime kStart(QDate(2024, 6, 3), QTime(9, 15));

class RefreshDownloads : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        Seams::active().clock = [] { return kStart; };
        ASSERT_TRUE(App::dbCheck());
    }

    // Some rows that a refused download must leave in place.
    static void seedVehicles() {
        Module1::UPD_DB_ImportVehiclesSQLNew(QStringLiteral("ModelID,Make\r\"OLD1\",\"Kept\"\r"));
        Module1::UPD_DB_ImportCalibration(QStringLiteral("Width,Length,CodeBuffer\r\"99\",\"1\",\"QQ==\"\r\n"));
        ASSERT_EQ(testUi().messages, QStringList());
    }
};

// Records the Updating flag whenever a message box comes up, and can fail like a broken window system.
class FlagWatchingUi : public RecordingUi {
public:
    std::vector<bool> updatingAtMessage;
    bool raise = false;
    void messageBox(const QString& text) override {
        updatingAtMessage.push_back(Module1::Updating);
        RecordingUi::messageBox(text);
        if (raise)
            throw std::runtime_error("message box failed");
    }
};

} // namespace

TEST_F(RefreshDownloads, VehicleListFillsTheTableWithTheExactRows) {
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "ok");
    EXPECT_FALSE(Module1::Updating);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(DbRows::rows("SELECT quote(ModelID), quote(Model), quote(Type), quote(Make), quote(Year_Start), "
                           "quote(Year_Stop) FROM Vehicle"),
              QStringList({"'HC2016'|'Civic 4 Door Sedan, LX'|'Tint'|'Honda'|'2016'|'2021'",
                           "'HC2016'|'Civic 4 Door Sedan, LX'|'Shield'|'Honda'|'2016'|'2021'",
                           "'FF150'|'F-150 SuperCrew'|'Tint'|'Ford'|'2015'|'2020'",
                           "'FF150'|'F-150 SuperCrew'|'Shield'|'Ford'|'2015'|'2020'",
                           "'KS714'|'Soul 5 Door'|'Tint'|'Kia'|'2014'|'2019'",
                           "'TM3'|'Model 3 Driver''s Side'|'Shield'|'Tesla'|'2017'|''",
                           "'TV001'|'Universal Windshield Banner'|'Tint'|'Talvery'|'1990'|'2030'",
                           "'TV002'|'Universal Door Edge Guard'|'Shield'|'Talvery'|'1990'|'2030'",
                           "'TV003'|'Universal Headlight Film'|'Custom'|'Talvery'|'1990'|'2030'"}));
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/Update50/sprt/Vehicles.mer");
}

TEST_F(RefreshDownloads, AVehicleCalledNotFoundIsImported) {
    service().failWith("/Update50/sprt/Vehicles.mer", 200,
                       "ModelID,Model,Make\r\"NF1\",\"Not Found Edition\",\"Acme\"\r\"X2\",\"Two\",\"Acme\"\r");
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "ok");
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(DbRows::rows("SELECT ModelID, Model FROM Vehicle"), QStringList({"NF1|Not Found Edition", "X2|Two"}));
}

// The list's bytes go from the download to the table: a byte-order mark that leads the body is dropped, faulty
// UTF-8 reads as one U+FFFD a sequence, and line ends and quotes inside values are stored as they stand, exactly
// as when the download was read as text.
TEST_F(RefreshDownloads, AListIsStoredAsTheBytesItCameAs) {
    const std::string list("\xEF\xBB\xBF"
                           "Model,Make,Type\r\"\xFF\xFE\",\"\xC3\",\"\xED\xA0\x80\"\r\"it's\r\nhere\",\"\",\"x\"\r"
                           "\"ok\xF0\x9F\x9A\",\"\xEF\xBB\xBF"
                           "B\",\"\xE8\xBB\x8A\"\r");
    service().failWith("/Update50/sprt/Vehicles.mer", 200, list);
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "ok");
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(DbRows::rows("SELECT hex(Model), hex(Make), hex(Type) FROM Vehicle ORDER BY rowid"),
              QStringList({"EFBFBDEFBFBD|EFBFBD|EFBFBDEFBFBDEFBFBD", "697427730D0A68657265||78",
                           "6F6BEFBFBDEFBFBDEFBFBD|EFBBBF42|E8BB8A"}));
}

// The cutter settings too: downloaded, they give the rows the same file gives as text.
TEST_F(RefreshDownloads, CutterSettingsImportAsTheirTextDid) {
    const std::string file("\xEF\xBB\xBF{\"M\xC3\xA4ker \xE8\xBB\x8A\": {\"Model\": \"All|1|K\xFF\xFE|usb:1\", "
                           "\"Header\": \"\\u00e9\\r\\nIN<C59>~esc~IN<C59>\", \"Filter\": \"NULL\"},\r\n"
                           " \"B\": {\"Model\": \"\xEF\xBB\xBF"
                           "m\", \"PostFeed\": 2.5}}");
    ASSERT_TRUE(App::dbconnect());
    Module1::UPD_DB_UpdateCutterSettings(QString::fromUtf8(file));
    const QStringList asText = DbRows::rows("SELECT hex(Mfg), hex(Model), hex(Header), Filter, Footer, PostFeed "
                                            "FROM Cutter ORDER BY ID");
    ASSERT_EQ(asText.size(), 2);

    service().failWith("/Update50/sprt/cuttersettings_v2.json", 200, file);
    const QByteArray reply = Module1::UPD_CUT_Get_File();
    ASSERT_FALSE(Refresh::isFailure(reply));
    Module1::UPD_DB_UpdateCutterSettings(reply);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(
        DbRows::rows("SELECT hex(Mfg), hex(Model), hex(Header), Filter, Footer, PostFeed FROM Cutter ORDER BY ID"),
        asText);
}

TEST_F(RefreshDownloads, CalibrationFillsTheTableAndStampsTheStart) {
    Seams::active().clock = [] {
        static int calls = 0;
        return kStart.addSecs(60 * calls++); // later readings must not become the stamp
    };
    EXPECT_EQ(Module1::UPD_Calibration(), "");
    EXPECT_FALSE(Module1::Updating);
    EXPECT_EQ(Module1::CalibrationCheck, kStart);
    EXPECT_EQ(DbRows::rows("SELECT Width, Length FROM Calibration"), QStringList({"15|3", "24|3", "36|3", "60|3"}));
    EXPECT_EQ(service().requests().at(0).target, "/Update50/sprt/calibration.mer");
}

TEST_F(RefreshDownloads, FailedDownloadsChangeNothing) {
    seedVehicles();
    const QDateTime before = kStart.addDays(-9);
    Module1::CalibrationCheck = before;

    service().dropConnection("/Update50/sprt/.*");
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "error.Network");
    EXPECT_EQ(Module1::UPD_Calibration(), "error.Network");
    service().clearFailures();
    service().failWith("/Update50/sprt/.*", 404, "<h1>Not Found</h1>");
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "error.NotFound");
    EXPECT_EQ(Module1::UPD_Calibration(), "error.NotFound");

    EXPECT_FALSE(Module1::Updating);
    EXPECT_EQ(Module1::CalibrationCheck, before);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(DbRows::rows("SELECT ModelID, Make FROM Vehicle"), QStringList({"OLD1|Kept"}));
    EXPECT_EQ(DbRows::rows("SELECT Width FROM Calibration"), QStringList({"99"}));
}

// The server announces the whole list and closes half-way: the part that came is no list, and the start-up
// counts as offline.
TEST_F(RefreshDownloads, TruncatedListsAreNetworkErrorsAndImportNothing) {
    seedVehicles();
    service().truncateBody("/Update50/sprt/Vehicles.mer", 204);
    service().truncateBody("/Update50/sprt/calibration.mer", 400);
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "error.Network");
    EXPECT_EQ(Module1::UPD_Calibration(), "error.Network");
    App::HTTP_OS_Setup();
    EXPECT_FALSE(Module1::IsOnline);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(DbRows::rows("SELECT ModelID, Make FROM Vehicle"), QStringList({"OLD1|Kept"}));
    EXPECT_EQ(DbRows::rows("SELECT Width FROM Calibration"), QStringList({"99"}));
}

TEST_F(RefreshDownloads, ServerDownIsANetworkError) {
    seedVehicles();
    service().stop();
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "error.Network");
    EXPECT_FALSE(Module1::Updating);
    EXPECT_EQ(DbRows::rows("SELECT ModelID FROM Vehicle"), QStringList({"OLD1"}));
}

TEST_F(RefreshDownloads, AnErrorPageIsRefusedByTheImportAndKeepsTheRows) {
    seedVehicles();
    FlagWatchingUi ui;
    Seams::active().ui = &ui;
    service().failWith("/Update50/sprt/Vehicles.mer", 502, "<html><body>Bad Gateway</body></html>");
    service().failWith("/Update50/sprt/calibration.mer", 500, "Internal Server Error\r\n");
    // The server answered, so the program counts as online; the import says what was wrong.
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "ok");
    EXPECT_EQ(Module1::UPD_Calibration(), "");
    Seams::active().ui = &testUi();
    // Nothing reached the database: the messages carry no database prefix.
    EXPECT_EQ(ui.messages,
              QStringList({"Vehicles.mer could not be downloaded: the file server answered with an error (HTTP 502) "
                           "instead of the file.",
                           "calibration.mer could not be downloaded: the file server answered with an error (HTTP 500) "
                           "instead of the file."}));
    // The flag is up while the import runs and down afterwards.
    EXPECT_EQ(ui.updatingAtMessage, std::vector<bool>({true, true}));
    EXPECT_FALSE(Module1::Updating);
    EXPECT_EQ(DbRows::rows("SELECT ModelID FROM Vehicle"), QStringList({"OLD1"}));
    EXPECT_EQ(DbRows::rows("SELECT Width FROM Calibration"), QStringList({"99"}));
}

// The message names what happened: a refused account, or a list that has a header line and no rows.
TEST_F(RefreshDownloads, MessagesNameTheCause) {
    seedVehicles();
    Settings s = Settings::get();
    s.fileServerPassword = QStringLiteral("wrong");
    Settings::set(s);
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "ok");
    EXPECT_EQ(testUi().messages,
              QStringList({"Vehicles.mer could not be downloaded: the file server refused the account (HTTP 401)."}));

    testUi().messages.clear();
    s.fileServerPassword = QString::fromStdString(service().options().password);
    Settings::set(s);
    service().failWith("/Update50/sprt/Vehicles.mer", 200, "ModelID, Model, Type, Make, Year_Start, Year_Stop\r\n");
    service().failWith("/Update50/sprt/calibration.mer", 200, "Width,Length,CodeBuffer\r\n");
    EXPECT_EQ(Module1::UPD_VEH_VehiclesNew(), "ok");
    EXPECT_EQ(Module1::UPD_Calibration(), "");
    EXPECT_EQ(testUi().messages,
              QStringList({"Databae Error: Vehicles.mer: the list is empty: it has a header line and no rows",
                           "Databae Error: calibration.mer: the list is empty: it has a header line and no rows"}));
    EXPECT_EQ(DbRows::rows("SELECT ModelID FROM Vehicle"), QStringList({"OLD1"}));
    EXPECT_EQ(DbRows::rows("SELECT Width FROM Calibration"), QStringList({"99"}));
}

// Each list has a limit by what it carries: a reply one byte longer is refused when it announces its length, named
// in one message (no second one about the connection), and the tables keep their rows.
TEST_F(RefreshDownloads, AListOverItsLimitIsRefusedNamedOnceAndTheRowsStay) {
    seedVehicles();
    struct Case {
        const char* file;
        HTTP::ReplyLimit limit;
        std::function<QString()> download;
    };
    for (const Case& c : {Case{"Vehicles.mer", HTTP::ReplyLimits::VehicleList, &Module1::UPD_VEH_VehiclesNew},
                          Case{"calibration.mer", HTTP::ReplyLimits::CalibrationList, &Module1::UPD_Calibration},
                          Case{"cuttersettings_v2.json", HTTP::ReplyLimits::CutterSettings,
                               [] { return QString::fromUtf8(Module1::UPD_CUT_Get_File()); }}}) {
        SCOPED_TRACE(c.file);
        testUi().messages.clear();
        service().clearFailures();
        service().failWith(std::string("/Update50/sprt/") + c.file, 200,
                           std::string(static_cast<size_t>(c.limit.bytes) + 1, 'x'));
        EXPECT_EQ(c.download(), HTTP::kTooLarge);
        EXPECT_EQ(testUi().messages, QStringList{HTTP::tooLargeMessage(c.limit)});
    }
    EXPECT_EQ(DbRows::rows("SELECT ModelID FROM Vehicle"), QStringList({"OLD1"}));
    EXPECT_EQ(DbRows::rows("SELECT Width FROM Calibration"), QStringList({"99"}));
    EXPECT_FALSE(Module1::Updating);
}

TEST_F(RefreshDownloads, EmptyCalibrationReplyIsNotImportedButStamped) {
    seedVehicles();
    service().failWith("/Update50/sprt/calibration.mer", 200, "");
    EXPECT_EQ(Module1::UPD_Calibration(), "");
    EXPECT_EQ(Module1::CalibrationCheck, kStart);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(DbRows::rows("SELECT Width FROM Calibration"), QStringList({"99"}));
}

TEST_F(RefreshDownloads, AnExceptionInsideTheImportLeavesUpdatingFalse) {
    FlagWatchingUi ui;
    ui.raise = true;
    Seams::active().ui = &ui;
    service().failWith("/Update50/sprt/.*", 200, "not a list");
    EXPECT_THROW(Module1::UPD_VEH_VehiclesNew(), std::runtime_error);
    EXPECT_FALSE(Module1::Updating);
    EXPECT_THROW(Module1::UPD_Calibration(), std::runtime_error);
    EXPECT_FALSE(Module1::Updating);
    Seams::active().ui = &testUi();
}

TEST_F(RefreshDownloads, CutterSettingsFileComesBackAsItCame) {
    service().failWith("/Update50/sprt/cuttersettings_v2.json", 200, "{\"Graphtec\":{\"Model\":\"CE7000\"}}");
    EXPECT_EQ(Module1::UPD_CUT_Get_File(), "{\"Graphtec\":{\"Model\":\"CE7000\"}}");
    EXPECT_FALSE(Module1::Updating);
    service().clearFailures();
    service().dropConnection(".*");
    EXPECT_EQ(Module1::UPD_CUT_Get_File(), "error.Network");
    EXPECT_TRUE(testUi().messages.isEmpty());

    // An error status is named, as for the lists, and the page is no settings file for the import.
    service().clearFailures();
    for (const auto& [status, message] :
         {std::pair{401, "cuttersettings_v2.json could not be downloaded: the file server refused the account (HTTP "
                         "401)."},
          std::pair{500, "cuttersettings_v2.json could not be downloaded: the file server answered with an error "
                         "(HTTP 500) instead of the file."}}) {
        testUi().messages.clear();
        service().clearFailures();
        service().failWith("/Update50/sprt/cuttersettings_v2.json", status, "{\"error\": \"no\"}");
        EXPECT_TRUE(Refresh::isFailure(Module1::UPD_CUT_Get_File())) << status;
        EXPECT_EQ(testUi().messages, QStringList{message});
        EXPECT_FALSE(Module1::Updating);
    }

    // Before the connection objects exist nothing is asked.
    service().clearRequests();
    HTTP::URLConnect.reset();
    EXPECT_EQ(Module1::UPD_CUT_Get_File(), "error");
    EXPECT_FALSE(Module1::Updating);
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(RefreshDownloads, StartUpFillsBothTablesAndGoesOnline) {
    App::HTTP_OS_Setup();
    EXPECT_TRUE(Module1::IsOnline);
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"9"}));
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Calibration"), QStringList({"4"}));
    EXPECT_EQ(Module1::CalibrationCheck, kStart);
    EXPECT_EQ(testUi().messages, QStringList());
}

// A server that answers with its own failure text, in whatever letter case, leaves the program offline.
TEST_F(RefreshDownloads, StartUpTakesAFailureTextInAnyLetterCaseAsOffline) {
    for (const char* reply : {"ERROR: maintenance", "Error", "error.Network"}) {
        service().clearRequests();
        const int id = service().failWith("/Update50/sprt/Vehicles.mer", 200, reply);
        App::HTTP_OS_Setup();
        EXPECT_FALSE(Module1::IsOnline) << reply;
        EXPECT_TRUE(service().requestsTo("/Update50/sprt/calibration.mer").empty()) << reply;
        service().removeFailure(id);
    }
    EXPECT_EQ(testUi().messages, QStringList());
}

TEST_F(RefreshDownloads, ScheduleRefreshesTheDueTablesFromTheServer) {
    // First pass: every stamp is set, nothing is asked.
    EXPECT_TRUE(Module1::UpdateCheck());
    EXPECT_TRUE(service().requests().empty());
    EXPECT_EQ(Module1::UpgradeCheck, kStart);
    EXPECT_EQ(Module1::FilterCheck, kStart);
    EXPECT_EQ(Module1::CalibrationCheck, kStart);

    // A week and a day later (with an update check made meanwhile) both tables are due.
    const QDateTime later = kStart.addDays(8);
    Seams::active().clock = [later] { return later; };
    Module1::UpgradeCheck = later.addSecs(-3600);
    EXPECT_TRUE(Module1::UpdateCheck());
    QStringList targets;
    for (const auto& r : service().requests())
        targets << QString::fromStdString(r.target);
    EXPECT_EQ(targets, QStringList({"/Update50/sprt/cuttersettings_v2.json", "/Update50/sprt/calibration.mer"}));
    EXPECT_EQ(Module1::FilterCheck, later);
    EXPECT_EQ(Module1::CalibrationCheck, later);
    EXPECT_FALSE(Module1::Updating);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_FALSE(DbRows::rows("SELECT Mfg FROM Cutter").isEmpty());
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Calibration"), QStringList({"4"}));
}
