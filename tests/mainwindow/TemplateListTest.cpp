// The template list's filling from the service's answer, the preview of a template, the film-type menu at start
// and the Universal templates against the stand-in.
#include "data/App.h"
#include "data/Module1.h"
#include "mainwindow/WindowMain.h"
#include "support/PopupPick.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/windows/SampleVehicleWindow.h"
#include "support/TestEnv.h"
#include "nesting/NestState.h"
#include "templates/CompareLbRows.h"
#include "templates/PLTUtilities.h"
#include "templates/ListColumns.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace {

WindowMain& window() {
    return *WindowMain::instance();
}

QStringList rowOf(const Listbox& l, int row) {
    QStringList cells;
    for (int c = 0; c < TemplateListColumn::Count; ++c)
        cells << l.CellValueAt(row, c);
    return cells;
}

// One template record as the service writes it, six members.
QString record(const QString& path, const QString& description, const QString& length, const QString& width) {
    return QStringLiteral(R"({"Path":"%1","Description":"%2","Length":%3,"Width":%4,"Preview":"p","Cut":"Cut"})")
        .arg(path, description, length, width);
}

TEST(TemplateListFill, RecordsBecomeRowsByPositionWithLengthAndWidthAsTenths) {
    Listbox& l = window().ListboxTemplates();
    // Members are read by their place in the text, whatever their names; a number and a numeric text alike.
    window().RefreshListBoxTemplatesJSON(
        (QStringLiteral("[") + record("B", "Hood", "30", "\"12.34\"") + "," +
         R"({"z":"A","y":"Door, \"Front\"","x":0,"w":1234.56,"v":"pv","u":"Cut","extra":"ignored"})" + "]")
            .toUtf8());

    ASSERT_EQ(l.RowCount(), 2);
    EXPECT_EQ(l.ColumnCount(), TemplateListColumn::Count);
    EXPECT_EQ(rowOf(l, 0), QStringList({"B", " ", "30.0", "12.3", "p", "Cut", "Hood", "", ""}));
    EXPECT_EQ(rowOf(l, 1), QStringList({"A", " ", ".0", "1234.6", "pv", "Cut", "Door, \"Front\"", "", ""}));
    EXPECT_EQ(l.ColumnWidths(), "0, 300, 46, 46, 0, 38, 0, 0, 0");
    EXPECT_EQ(l.DefaultRowHeight(), 32);
}

TEST(TemplateListFill, FillsAddToTheRowsThereAndTheScrollBarComesWithTheSeventeenthRow) {
    Listbox& l = window().ListboxTemplates();
    auto fill = [&](int from, int count) {
        QStringList records;
        for (int i = from; i < from + count; ++i)
            records << record(QStringLiteral("P%1").arg(i), QStringLiteral("T%1").arg(i), "1", "2");
        window().RefreshListBoxTemplatesJSON((QStringLiteral("[") + records.join(',') + "]").toUtf8());
    };
    fill(0, 10);
    fill(10, 6);
    EXPECT_EQ(l.RowCount(), 16);
    EXPECT_FALSE(l.HasVerticalScrollbar());
    fill(16, 1);
    EXPECT_EQ(l.RowCount(), 17);
    EXPECT_TRUE(l.HasVerticalScrollbar());
}

// An answer that cannot be read whole adds nothing: neither a row before the damage nor a half-filled one.
TEST(TemplateListFill, AnAnswerThatCannotBeReadAddsNoRowAndSaysWhy) {
    Listbox& l = window().ListboxTemplates();
    for (const QString& answer :
         {QStringLiteral("[") + record("A", "Hood", "1", "2") + R"(,{"Path":"B"}])",
          QStringLiteral("<html>Service Unavailable</html>"), QStringLiteral("{\"a\":1}"), QStringLiteral("[1,2]")}) {
        EXPECT_THROW(window().RefreshListBoxTemplatesJSON(answer.toUtf8()), RuntimeException) << answer.toStdString();
        EXPECT_EQ(l.RowCount(), 0) << answer.toStdString();
    }
    // A vehicle without templates is no fault.
    EXPECT_NO_THROW(window().RefreshListBoxTemplatesJSON("[]"));
    EXPECT_EQ(l.RowCount(), 0);
}

QString pngBase64(QColor colour) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

TEST(TemplatePreview, MarkersAnywhereAreDroppedBeforeTheTextIsDecoded) {
    const QString data = pngBase64(Qt::darkGreen);
    const QString marked =
        "<B64>" + data.left(10) + "<C13><C10>" + data.mid(10, 7) + "<C13><C10>" + data.mid(17) + "</B64><B64>";
    window().ShowPreview(marked);
    ASSERT_FALSE(Module1::previewimage.isNull());
    EXPECT_EQ(Module1::previewimage.size(), QSize(40, 20));
    EXPECT_EQ(QColor(Module1::previewimage.pixel(5, 5)), QColor(Qt::darkGreen));

    // Markers alone, an empty text and a text that is no picture all leave no picture.
    for (const QString& text : {QStringLiteral("<B64></B64>"), QString(), QStringLiteral("bm90IGEgcGljdHVyZQ==")}) {
        window().ShowPreview(data);
        window().ShowPreview(text);
        EXPECT_TRUE(Module1::previewimage.isNull()) << text.toStdString();
    }
}

TEST(FilmTypeMenu, AtStartOffersThreeTypesAndEveryVehiclesYearsWithNothingChosen) {
    ASSERT_TRUE(App::dbCheck());
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) VALUES "
                        "('A', 'A', 'Tint', 'Ford', '2018', '2019'), ('B', 'B', 'Shield', 'Kia', '2016', '2017')");
    Module1::currentValue = QStringList(6, QString());
    WindowMain& w = window();
    w.BuildTypeMenu();

    EXPECT_EQ(PopupPick::rowsOf(w.PopupMenutype()), QStringList({"Tint", "PPF", "Universal"}));
    EXPECT_EQ(w.PopupMenutype().SelectedRowIndex(), -1);
    EXPECT_EQ(PopupPick::rowsOf(w.PopupMenuYear()), QStringList({"2019", "2018", "2017", "2016"}));
    EXPECT_EQ(w.PopupMenuYear().SelectedRowIndex(), -1);
    for (PopupMenu* p : {&w.PopupMenuYear(), &w.PopupMenuMake(), &w.PopupMenuModelYrBodyStyle()})
        EXPECT_TRUE(p->isVisibleTo(&w)) << p->Name().toStdString();
    EXPECT_EQ(w.PopupMenuMake().RowCount(), 0);
    EXPECT_FALSE(w.LabelPreview().isVisibleTo(&w));
    EXPECT_EQ(Module1::currentValue, QStringList(6, QString()));

    // Built again with a type chosen, the chooser keeps what hangs on it.
    PopupPick::pick(w.PopupMenutype(), "PPF");
    PopupPick::pick(w.PopupMenuYear(), "2017");
    w.BuildTypeMenu();
    EXPECT_EQ(w.PopupMenutype().SelectedRowValue(), "PPF");
    EXPECT_EQ(PopupPick::rowsOf(w.PopupMenuMake()), QStringList{"Kia"});
    EXPECT_EQ(Module1::currentValue.mid(0, 2), QStringList({"Shield", "2017"}));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
}

// The maker's own generic sets, each fetched from the folder of its film type.
class UniversalTemplates : public VehicleWindowFixture {
protected:
    static void addVehicle(const QString& id, const QString& type, const QString& make) {
        App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                            "VALUES (?, ?, ?, ?, '1990', '2030')",
                            {id, id, type, make});
    }
    QStringList templateRequests() {
        QStringList out;
        for (const FakeService::Request& r : service().requestsTo("/Update50/tmplt/.*"))
            out << QString::fromStdString(r.path);
        return out;
    }
};

TEST_F(UniversalTemplates, EverySetIsListedInOneOrderWithItsPreviews) {
    addVehicle("TV001", "Tint", "Talvery");
    addVehicle("TV002", "Shield", "talvery films");
    addVehicle("XV001", "Tint", "Not Talvery"); // the maker's name later in the make does not count
    WindowMain& w = window();

    PopupPick::pick(w.PopupMenutype(), "Universal");

    EXPECT_EQ(templateRequests(),
              QStringList({"/Update50/tmplt/s/T/V/TV002.json", "/Update50/tmplt/t/T/V/TV001.json"}));
    Listbox& l = w.ListboxTemplates();
    ASSERT_GE(l.RowCount(), 2);
    for (int row = 1; row < l.RowCount(); ++row)
        EXPECT_LE(Module1::CompareLbRows(l.CellValueAt(row - 1, TemplateListColumn::Description),
                                         l.CellValueAt(row, TemplateListColumn::Description)),
                  0);
    for (int row = 0; row < l.RowCount(); ++row)
        EXPECT_TRUE(l.CellValueAt(row, TemplateListColumn::Preview).contains("iVBOR")) << row;
    for (PopupMenu* p : {&w.PopupMenuYear(), &w.PopupMenuMake(), &w.PopupMenuModelYrBodyStyle()})
        EXPECT_FALSE(p->isVisibleTo(&w)) << p->Name().toStdString();
    EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Universal", "", "", ""}));
    EXPECT_EQ(Module1::ModelIDSelected, "TV001");
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
    TestEnv::renderToPng(&w, "WindowMain_universal_templates");

    // The nest switch's re-selection lists the sets again, the same rows once.
    const int listed = l.RowCount();
    w.SelectVehicle();
    EXPECT_EQ(templateRequests().size(), 4);
    EXPECT_EQ(l.RowCount(), listed);
    EXPECT_EQ(w.PopupMenutype().SelectedRowValue(), "Universal");
    EXPECT_EQ(Module1::currentValue[0], "Universal");
    EXPECT_FALSE(w.PopupMenuYear().isVisibleTo(&w));

    // Tint brings the three popups back.
    PopupPick::pick(w.PopupMenutype(), "Tint");
    for (PopupMenu* p : {&w.PopupMenuYear(), &w.PopupMenuMake(), &w.PopupMenuModelYrBodyStyle()})
        EXPECT_TRUE(p->isVisibleTo(&w)) << p->Name().toStdString();
    EXPECT_EQ(l.RowCount(), 0);
}

TEST_F(UniversalTemplates, ASetThatCannotBeFetchedEndsTheListingWithOneMessage) {
    addVehicle("TV002", "Shield", "Talvery");
    addVehicle("TV404", "Tint", "Talvery");
    addVehicle("TV001", "Wrap", "Talvery");
    WindowMain& w = window();

    PopupPick::pick(w.PopupMenutype(), "Universal");

    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    EXPECT_EQ(templateRequests(),
              QStringList({"/Update50/tmplt/s/T/V/TV002.json", "/Update50/tmplt/t/T/V/TV404.json"}));
    // The first set's rows stay; the selection names the set that failed, so choosing Universal again retries.
    EXPECT_GE(w.ListboxTemplates().RowCount(), 1);
    EXPECT_EQ(Module1::currentValue[0], "Tint");
    EXPECT_EQ(Module1::ModelIDSelected, "TV002");
}

// The footer names the template taken up; a new film type empties the list, and with it the footer, also when
// the new type is Universal.
class FooterAfterAChoice : public SampleVehicleWindow {};

TEST_F(FooterAfterAChoice, NamesNoTemplateOnceTheListIsReplaced) {
    App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                        "VALUES ('TV001', 'TV001', 'Tint', 'Talvery', '1990', '2030')");
    for (const char* next : {"Universal", "PPF"}) {
        WindowMain& w = chooseFordF150();
        clickCell(w.ListboxTemplates(), templateRow(kSlider), TemplateListColumn::Name);
        ASSERT_EQ(WindowMain::FooterText(), kSlider);

        PopupPick::pick(w.PopupMenutype(), next);

        EXPECT_EQ(WindowMain::FooterText(), "") << next;
        EXPECT_EQ(Module1::currentPath, "") << next;
        EXPECT_FALSE(w.LabelTemplateDescription().isVisibleTo(&w)) << next;
        TestEnv::renderToPng(&w, QStringLiteral("WindowMain_footer_after_%1").arg(next));
    }
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
}

} // namespace

namespace {

// The nest's film length and the field that shows it in inches, rounded up to a tenth: each step from where the
// one before left the two.
TEST(FilmLengthField, ShowsTheLengthInTenthsAndTakesTheLengthFromWhatItShows) {
    TextField& field = window().FilmLengthTextField();
    struct Step {
        std::function<void()> act;
        const char* text;
        double length;
    };
    const Step steps[] = {
        {[] { PLTUtilities::CheckLength(60960); }, "60.0", 60960},
        {[] { PLTUtilities::CheckLength(61000); }, "60.1", 60.1 * 1016},
        // The text stands already: no change, the length is kept as given.
        {[] { PLTUtilities::CheckLength(61000); }, "60.1", 61000},
        {[] { PLTUtilities::CheckLength(76200); }, "75.0", 76200},
        // A nest reset's "60" while a length is set is put back to that length's text.
        {[&field] { field.setText("60"); }, "75.0", 76200},
        {[] { PLTUtilities::CheckLength(508); }, ".5", 508},
        {[] { PLTUtilities::CheckLength(1); }, ".1", 0.1 * 1016},
        {[] { PLTUtilities::CheckLength(-1016); }, "zero", 0},
        // With no length, a text without a number stays and gives none.
        {[&field] { field.setText("abc"); }, "abc", 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(field.Text(), steps[i].text) << "step " << i;
        EXPECT_DOUBLE_EQ(PLTUtilities::LengthBoundary, steps[i].length) << "step " << i;
    }
}

} // namespace
