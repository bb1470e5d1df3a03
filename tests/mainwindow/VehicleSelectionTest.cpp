// The vehicle chooser end to end: a small vehicle table, the popups picked with the mouse as a user picks them,
// and the stand-in file server answering the template requests.
#include "mainwindow/WindowMain.h"

#include "data/App.h"
#include "data/Module1.h"
#include "data/VehicleChoices.h"
#include "nesting/NestState.h"
#include "platform/Busy.h"
#include "platform/Seams.h"
#include "support/EventLoop.h"
#include "support/PopupPick.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/windows/SampleVehicleWindow.h"
#include "support/TestEnv.h"
#include "templates/ListColumns.h"
#include "templates/PLTUtilities.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A model name holding "|" and a row without a model ID lie between Ford's models: joined lists of names and
// IDs would pair "F-150 SuperCrew" with another row's ID.
const char* const kVehicles[][6] = {
    {"FF150", "F-150 SuperCrew", "Tint", "Ford", "2015", "2020"},
    {"FF150", "F-150 SuperCrew", "Shield", "Ford", "2015", "2020"},
    {"FB21", "Bronco Sport", "Tint", "Ford", "2018", "2022"},
    {"FE01", "E|Series Van", "Tint", "Ford", "2010", "2020"},
    {"F&M 22?#", "Maverick", "Tint", "Ford", "2019", "2023"},
    {"HC2016", "Civic 4 Door Sedan, LX", "Tint", "Honda", "2016", "2021"},
    {"KS714", "Soul 5 Door", "Tint", "Kia", "2014", "2017"},
    {"TV001", "Universal Windshield Banner", "Tint", "Talvery", "1990", "2030"},
};

class VehicleSelection : public VehicleWindowFixture {
protected:
    void SetUp() override {
        VehicleWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const auto& v : kVehicles)
            App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                                "VALUES (?, ?, ?, ?, ?, ?)",
                                {v[0], v[1], v[2], v[3], v[4], v[5]});
        App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                            "VALUES (NULL, 'Transit', 'Tint', 'Ford', '2015', '2020')");
        testUi().messages.clear();
    }

    static WindowMain& window() { return *WindowMain::instance(); }

    static void pick(PopupMenu& p, const QString& text) { PopupPick::pick(p, text); }
    static QStringList rowsOf(const PopupMenu& p) { return PopupPick::rowsOf(p); }

    // The template lists asked for, as the requests' targets (path as sent, encoded).
    QStringList templateRequests() {
        QStringList out;
        for (const FakeService::Request& r : service().requestsTo("/Update50/tmplt/.*"))
            out << QString::fromStdString(r.target);
        return out;
    }

    void chooseFord2019Tint() {
        WindowMain& w = window();
        pick(w.PopupMenutype(), "Tint");
        pick(w.PopupMenuYear(), "2019");
        pick(w.PopupMenuMake(), "Ford");
    }
};

TEST_F(VehicleSelection, ChoosingTypeYearMakeAndModelRequestsThatModelsTemplatesAndNoOther) {
    WindowMain& w = window();
    ASSERT_EQ(rowsOf(w.PopupMenutype()), QStringList({"Tint", "PPF", "Universal"}));

    pick(w.PopupMenutype(), "Tint");
    EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Tint", "", "", ""}));
    EXPECT_EQ(rowsOf(w.PopupMenuYear()).first(), "2030");
    pick(w.PopupMenuYear(), "2019");
    // Ascending, the maker's own left out; Kia's Soul ended in 2017.
    EXPECT_EQ(rowsOf(w.PopupMenuMake()), QStringList({"Ford", "Honda"}));
    pick(w.PopupMenuMake(), "Ford");
    EXPECT_EQ(rowsOf(w.PopupMenuModelYrBodyStyle()),
              QStringList({"Bronco Sport", "E|Series Van", "F-150 SuperCrew", "Maverick"}));
    EXPECT_EQ(w.PopupMenuModelYrBodyStyle().SelectedRowIndex(), -1);
    EXPECT_TRUE(templateRequests().isEmpty()) << "nothing is fetched before the model is chosen";

    pick(w.PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");

    EXPECT_EQ(templateRequests(), QStringList{"/Update50/tmplt/t/F/F/FF150.json"});
    QStringList previews;
    for (const FakeService::Request& r : service().requestsTo("/Update50/preview/.*"))
        previews << QString::fromStdString(r.target);
    EXPECT_EQ(previews, QStringList{"/Update50/preview/tint/F/F/FF150.json"});
    EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Tint", "2019", "Ford", "FF150"}));
    EXPECT_EQ(Module1::ModelIDSelected, "FF150");
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();

    // Sorted by description, each row with its preview.
    Listbox& list = w.ListboxTemplates();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellValueAt(0, TemplateListColumn::Description), "Rear Slider");
    EXPECT_EQ(list.CellValueAt(1, TemplateListColumn::Description), "Windshield Strip");
    EXPECT_EQ(list.CellValueAt(1, TemplateListColumn::Path), "FF150_T_Windshield");
    EXPECT_EQ(list.CellValueAt(1, TemplateListColumn::Length), "58.0");
    EXPECT_TRUE(list.CellValueAt(0, TemplateListColumn::Preview).startsWith("iVBOR"));
    EXPECT_TRUE(list.CellValueAt(1, TemplateListColumn::Preview).startsWith("iVBOR"));
    TestEnv::renderToPng(&w, "vehicle-selection-ford-f150");

    // The model already listed is not fetched again; the nest switch's re-selection is.
    pick(w.PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");
    EXPECT_EQ(templateRequests().size(), 1);
    w.SelectVehicle();
    EXPECT_EQ(templateRequests().size(), 2);
    EXPECT_EQ(w.PopupMenuModelYrBodyStyle().SelectedRowValue(), "F-150 SuperCrew");
    EXPECT_EQ(Module1::currentValue[3], "FF150");
    EXPECT_EQ(list.RowCount(), 2);
}

TEST_F(VehicleSelection, EachModelRowLoadsTheIdOfItsOwnTableRow) {
    chooseFord2019Tint();
    PopupMenu& models = window().PopupMenuModelYrBodyStyle();
    QStringList tags;
    for (int i = 0; i < models.RowCount(); ++i)
        tags << models.RowTagAt(i).toString();
    // "Transit" has no model ID: it is not offered.
    EXPECT_EQ(tags, QStringList({"FB21", "FE01", "FF150", "F&M 22?#"}));

    pick(models, "E|Series Van");
    // The stand-in has no templates for it: the request is that model's and no other.
    EXPECT_EQ(templateRequests(), QStringList{"/Update50/tmplt/t/F/E/FE01.json"});
    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    EXPECT_EQ(window().ListboxTemplates().RowCount(), 0);
    EXPECT_EQ(Module1::currentValue[3], "FE01");
}

TEST_F(VehicleSelection, ATemplateListThatCannotBeReadAddsNoRowAndIsReportedOnce) {
    // The second record lacks members the first has: nothing of the answer is listed.
    service().failWith("/Update50/tmplt/t/F/F/FF150.json", 200,
                       R"([{"Path":"A","Description":"Hood","Length":1,"Width":2,"Preview":"","Cut":"Cut"},)"
                       R"({"Path":"B"}])");
    chooseFord2019Tint();
    pick(window().PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");

    // The server answered: the message says its list could not be read, not that it could not be reached.
    EXPECT_EQ(testUi().messages, QStringList{"The list from the Template Library could not be read"});
    EXPECT_EQ(window().ListboxTemplates().RowCount(), 0);
    EXPECT_TRUE(service().requestsTo("/Update50/preview/.*").empty());
    EXPECT_EQ(Module1::currentValue[3], "FF150");
}

// Half a surrogate pair escaped alone in one path reads as U+FFFD in the list and in the previews: every row is
// listed, each with its preview, and nothing is reported.
TEST_F(VehicleSelection, ALoneSurrogateInOnePathListsEveryRowWithItsPreview) {
    service().failWith("/Update50/tmplt/t/F/F/FF150.json", 200,
                       R"([{"Path":"A","Description":"Hood","Length":1,"Width":2,"Preview":"","Cut":"Cut"},)"
                       R"({"Path":"B\ud800","Description":"Door","Length":3,"Width":4,"Preview":"","Cut":"Cut"},)"
                       R"({"Path":"C","Description":"Roof","Length":5,"Width":6,"Preview":"","Cut":"Cut"}])");
    service().failWith("/Update50/preview/tint/F/F/FF150.json", 200,
                       R"([{"Path":"A","PreviewB64":"pa"},{"Path":"b\ud800","PreviewB64":"pb"},)"
                       R"({"Path":"\udc00","PreviewB64":"none"},{"Path":"C","PreviewB64":"pc"}])");
    chooseFord2019Tint();
    pick(window().PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");

    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
    const Listbox& list = window().ListboxTemplates();
    ASSERT_EQ(list.RowCount(), 3);
    QStringList rows;
    for (int row = 0; row < list.RowCount(); ++row)
        rows << list.CellValueAt(row, TemplateListColumn::Path) + u'=' +
                    list.CellValueAt(row, TemplateListColumn::Preview);
    rows.sort();
    EXPECT_EQ(rows, QStringList({"A=pa", "B" + QString(QChar(0xFFFD)) + "=pb", "C=pc"}));
}

TEST_F(VehicleSelection, ModelIdReachesTheServerPercentEncoded) {
    chooseFord2019Tint();
    pick(window().PopupMenuModelYrBodyStyle(), "Maverick");
    // "&", " ", "?" and "#" stay inside the file's name and folder instead of ending the path.
    EXPECT_EQ(templateRequests(), QStringList{"/Update50/tmplt/t/F/%26/F%26M%2022%3F%23.json"});
    const auto requests = service().requestsTo("/Update50/tmplt/.*");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/Update50/tmplt/t/F/&/F&M 22?#.json");
    EXPECT_TRUE(requests[0].query.empty());
}

TEST_F(VehicleSelection, AChoiceMadeWhileTemplatesDownloadWaitsForThatDownloadAndThenWins) {
    chooseFord2019Tint();
    PopupMenu& models = window().PopupMenuModelYrBodyStyle();
    // F-150's list is answered only after a key press, made while the program waits for that list, has moved the
    // model popup up to "Bronco Sport" (first row). The server counts how many lists it is answering at once.
    std::atomic<int> inFlight{0}, mostAtOnce{0};
    service().addRoute("GET", "/Update50/tmplt/t/.*", [&](const FakeService::Request& r) {
        const int now = ++inFlight;
        mostAtOnce = std::max(mostAtOnce.load(), now);
        FakeService::Response reply;
        if (r.path.find("FB21") != std::string::npos) {
            reply = FakeService::Response::json(R"([{"Path":"FB21_Hood","Description":"Hood","Length":40,)"
                                                R"("Width":30,"Preview":"","Cut":"Cut"}])");
        } else {
            EventLoop::onMainThread(&models, [&models] { QTest::keyClick(&models, Qt::Key_Home); });
            reply = service().serveFile(r.path);
        }
        --inFlight;
        return reply;
    });

    pick(models, "F-150 SuperCrew");
    // The put-off choice runs once the program is idle again.
    EXPECT_TRUE(QTest::qWaitFor([] { return Module1::currentValue[3] == "FB21" && !Busy::active(); }, 5000));

    EXPECT_EQ(templateRequests(), QStringList({"/Update50/tmplt/t/F/F/FF150.json", "/Update50/tmplt/t/F/B/FB21.json"}));
    EXPECT_EQ(mostAtOnce.load(), 1) << "a second download started inside the first";
    EXPECT_EQ(window().ListboxTemplates().CellValueAt(0, TemplateListColumn::Path), "FB21_Hood");
    EXPECT_EQ(models.SelectedRowValue(), "Bronco Sport");
    EXPECT_EQ(Module1::ModelIDSelected, "FB21");
}

TEST_F(VehicleSelection, EveryEarlierChoiceEmptiesWhatHungOnTheOldOne) {
    WindowMain& w = window();
    chooseFord2019Tint();
    pick(w.PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");
    ASSERT_EQ(w.ListboxTemplates().RowCount(), 2);

    pick(w.PopupMenuMake(), "Honda");
    EXPECT_EQ(rowsOf(w.PopupMenuModelYrBodyStyle()), QStringList{"Civic 4 Door Sedan, LX"});
    EXPECT_EQ(w.ListboxTemplates().RowCount(), 0);
    EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Tint", "2019", "Honda", ""}));

    pick(w.PopupMenuYear(), "2021");
    EXPECT_EQ(rowsOf(w.PopupMenuMake()), QStringList({"Ford", "Honda"}));
    EXPECT_EQ(w.PopupMenuModelYrBodyStyle().RowCount(), 0);
    EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Tint", "2021", "", ""}));

    // PPF is the film "Shield": only F-150's shield row has years around 2019.
    pick(w.PopupMenutype(), "PPF");
    EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Shield", "", "", ""}));
    EXPECT_EQ(rowsOf(w.PopupMenuYear()).first(), "2020");
    EXPECT_EQ(rowsOf(w.PopupMenuYear()).last(), "2015");
    EXPECT_EQ(w.PopupMenuMake().RowCount(), 0);
    EXPECT_EQ(templateRequests().size(), 1);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
}

TEST_F(VehicleSelection, ChangingTheFilmTypeAsksBeforeItClearsAPlacedNest) {
    WindowMain& w = window();
    PLTUtilities::PLTO.append(Template::Create());
    PLTUtilities::Zoom = 3;
    PLTUtilities::CheckLength(76200);
    Module1::BottomBannerText = "Hood";

    testUi().answers = {Ui::Answer::Cancel};
    QTest::mouseClick(&w.PopupMenutype(), Qt::LeftButton, {}, w.PopupMenutype().rect().center());
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, "Clear Nest Templates?");
    EXPECT_FALSE(w.PopupMenutype().view()->isVisible()) << "Cancel keeps the menu closed";
    EXPECT_EQ(PLTUtilities::PLTO.size(), 1u);
    EXPECT_EQ(PLTUtilities::Zoom, 3);

    testUi().answers = {Ui::Answer::Action};
    pick(w.PopupMenutype(), "Tint");
    EXPECT_EQ(testUi().questions.size(), 2u);
    EXPECT_TRUE(PLTUtilities::PLTO.empty());
    EXPECT_EQ(PLTUtilities::Zoom, 1);
    EXPECT_EQ(PLTUtilities::LengthBoundary, 60960);
    EXPECT_EQ(w.FilmLengthTextField().Text(), "60.0");
    EXPECT_TRUE(Module1::BottomBannerText.isEmpty());
    EXPECT_EQ(Module1::currentValue[0], "Tint");

    // With nothing placed the menu opens without a question.
    pick(w.PopupMenutype(), "PPF");
    EXPECT_EQ(testUi().questions.size(), 2u);
}

} // namespace
