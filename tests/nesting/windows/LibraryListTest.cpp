// The nesting panel's library list, filled from the current vehicle's library.
#include "nesting/windows/LibraryList.h"

#include "data/Module1.h"
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "platform/widgets/Listbox.h"
#include "service/HTTP.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"
#include "templates/TemplateLibrary.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

std::string s(const QString& q) {
    return q.toStdString();
}

// Puts a row straight into PLTUtilities::LBD, the store LBFind searches, and returns the same
// shared object so a test can compare cells and tag with it. With withPreview false both PLT and
// Pic2DPreview stay empty.
LBdataRef addRow(const QString& description, const QString& length = "45.46", const QString& width = "12",
                 bool withPreview = true) {
    auto row = std::make_shared<LBdata>();
    row->Path = "p/" + description;
    row->Description = description;
    row->DispLength = length;
    row->DispWidth = width;
    if (withPreview) {
        row->PLT = "PU0,0;PD100,0;PD100,50;PD0,0;";
        row->Pic2DPreview = PLTUtilities::ReadPLTData(row->PLT, true)->CreatePicPreview();
    }
    PLTUtilities::LBD.append(row);
    return row;
}

// A variant without such a pointer converts to a null one, so callers can test the result
// directly. Comparing two results compares addresses, not contents.
std::shared_ptr<PicturePreview> tagOf(const Listbox& lb, int row) {
    return lb.RowTagAt(row).value<std::shared_ptr<PicturePreview>>();
}

// A column's cells, joined by " | " (readable when a test fails).
std::string column(const Listbox& lb, int c) {
    QStringList out;
    for (int r = 0; r < lb.RowCount(); ++r)
        out << lb.CellValueAt(r, c);
    return s(out.join(" | "));
}

struct LibraryList : ::testing::Test {
    Listbox lb;
    void SetUp() override { lb.CompareRows = &TemplateLists::CompareRows; }
};

TEST_F(LibraryList, RowsWhoseDescriptionHoldsTheSearchTextSortedByDescription) {
    const LBdataRef doors = addRow("DOORS", "30", "15.04");
    addRow("Hood");
    const LBdataRef front = addRow("1 Front Door", "45.46", "12", false);
    addRow("Door Kit");

    // The match ignores case and may fall anywhere in the description: "door" finds DOORS and 1
    // Front Door, while Hood drops out.
    PLTUtilities::LBFind(lb, "door", 1);
    EXPECT_EQ(lb.ColumnCount(), 7);
    EXPECT_EQ(s(lb.ColumnWidths()), "0, 210, 35, 35, 0, 60, 0");
    ASSERT_EQ(lb.RowCount(), 3);
    EXPECT_EQ(column(lb, 6), "Door Kit | 1 Front Door | DOORS");
    // Lengths and widths are shown to one decimal, 45.46 as 45.5 and 12 as 12.0. Column 1 holds a
    // single space, and column 4 is empty because this row has no PLT.
    EXPECT_EQ(s(QStringList({lb.CellValueAt(1, 0), lb.CellValueAt(1, 1), lb.CellValueAt(1, 2), lb.CellValueAt(1, 3),
                             lb.CellValueAt(1, 4), lb.CellValueAt(1, 5)})
                    .join('|')),
              "p/1 Front Door| |45.5|12.0||");
    EXPECT_EQ(s(lb.CellValueAt(2, 2)), "30.0");
    EXPECT_EQ(s(lb.CellValueAt(2, 3)), "15.0");
    EXPECT_EQ(lb.CellValueAt(2, 4), doors->PLT);
    // The tag is the library row's own preview; a row without one has none.
    EXPECT_EQ(tagOf(lb, 2), doors->Pic2DPreview);
    // Checks the variant itself, because tagOf gives null both for a missing tag and for a tag
    // holding a null pointer.
    EXPECT_TRUE(lb.RowTagAt(1).isNull());
    EXPECT_FALSE(front->Pic2DPreview);
    // Zero-width columns still carry data for the code around the list: the path, the PLT text and
    // the description.
    for (int c : {0, 4, 6})
        EXPECT_EQ(lb.ColumnWidthActual(c), 0) << c;

    // Not emptied first: a second call lists them again.
    PLTUtilities::LBFind(lb, "DOOR", 1);
    EXPECT_EQ(column(lb, 6), "Door Kit | Door Kit | 1 Front Door | 1 Front Door | DOORS | DOORS");
}

TEST_F(LibraryList, TheVerticalBarIsTurnedOnForTheListToShowWhenTheRowsDoNotFit) {
    addRow("Part 0");
    PLTUtilities::LBFind(lb, "", 1);
    EXPECT_TRUE(lb.HasVerticalScrollbar());
    // An empty list keeps it on: the list shows it only while the rows do not fit.
    lb.RemoveAllRows();
    PLTUtilities::LBFind(lb, "nothing matches", 1);
    EXPECT_EQ(lb.RowCount(), 0);
    EXPECT_TRUE(lb.HasVerticalScrollbar());
}

class LibraryListFromService : public FakeServiceFixture {};

// The whole road: a vehicle's library from the stand-in, listed and drawn as the nesting panel draws it (the
// preview fitted into column 1, the description over it).
TEST_F(LibraryListFromService, ListsAVehiclesLibraryWithPreviews) {
    HTTP::CreateConnections();
    // The entries must exist before index 0 is written, since operator[] does not grow a
    // QStringList.
    Module1::currentValue = QStringList(6, QString());
    Module1::currentValue[0] = "tint";
    PLTUtilities::NestPanelOpened();
    ASSERT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "");
    ASSERT_EQ(s(PLTUtilities::ReadPLTLB("FF150")), "");
    Module1::currentValue[0] = "shield";
    ASSERT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "");

    Listbox lb;
    // This fixture does not derive from LibraryList, so the row comparison has to be set here.
    lb.CompareRows = &TemplateLists::CompareRows;
    lb.setDefaultRowHeight(44);
    lb.resize(360, 330);
    lb.CellBackgroundPaint = [](Listbox& l, Graphics& g, int row, int column) {
        if (row >= l.RowCount() || column != 1)
            return false;
        if (const auto preview = l.RowTagAt(row).value<std::shared_ptr<PicturePreview>>()) {
            // The smaller ratio keeps the proportions and fits both ways. A 100 by 50 preview in a
            // 210 by 44 cell gets min(202/100, 28/50) = 0.56 and is drawn 56 by 28. The lower
            // limit of 1 avoids dividing by zero.
            const double scale = std::min((g.Width() - 8.0) / std::max<qint64>(preview->Width, 1),
                                          (g.Height() - 16.0) / std::max<qint64>(preview->Height, 1));
            // The tag is shared, so this changes the preview object itself; it is set again at
            // each paint, before drawing.
            preview->Scale = scale;
            g->setRenderHint(QPainter::Antialiasing);
            DrawObject(g.painter(), *preview, 4, 14);
        }
        g->setPen(Qt::darkBlue);
        // Column 6 has no width, so its description is drawn here, with its baseline at 11, above
        // the preview that starts at 14.
        g->drawText(4, 11, l.CellValueAt(row, 6));
        return true;
    };
    PLTUtilities::LBFind(lb, "", 1);
    ASSERT_EQ(lb.RowCount(), 7);
    EXPECT_EQ(column(lb, 6), "Front Door Left | Front Door Right | Hood Partial | Mirror Left | Rear Slider | "
                             "Rear Window | Windshield Strip");
    // The paint callback silently skips a missing preview, so the picture alone would not fail the
    // test.
    for (int r = 0; r < lb.RowCount(); ++r)
        EXPECT_TRUE(tagOf(lb, r)) << r;
    EXPECT_TRUE(lb.HasVerticalScrollbar());
    lb.show();
    TestEnv::renderToPng(&lb, "LibraryList_vehicles");

    // LBFind adds to what is listed: without this the two matches would join the seven rows and
    // make nine.
    lb.RemoveAllRows();
    PLTUtilities::LBFind(lb, "rear", 1);
    EXPECT_EQ(column(lb, 6), "Rear Slider | Rear Window");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

} // namespace
