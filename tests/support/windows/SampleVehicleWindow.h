#pragma once
// The main window on the stand-in's sample vehicle, as a user reaches it (SampleVehicleWindow): a vehicle table holding
// the Ford F-150 SuperCrew, the stand-in's connections made, the four vehicle popups picked with the mouse (Tint, 2019,
// Ford, F-150 SuperCrew), which fill the template list from the stand-in's list and previews (sorted: Rear Slider,
// Windshield Strip). A virtual cutter behind a queue of the private scheduler stands ready (not started).
//
//   class MyTest : public SampleVehicleWindow {};
//   TEST_F(MyTest, Cuts) {
//       SKIP_WITHOUT_CUPS();
//       ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
//       WindowMain& w = chooseFordF150();
//       clickCell(w.ListboxTemplates(), templateRow(kWindshield), TemplateListColumn::Cut);
//       ... cutter.nextCut("my-cut") ... cutRecords() ...
//   }
#include "data/App.h"
#include "data/Module1.h"
#include "fakeservice/routes/DataApi.h"
#include "mainwindow/WindowMain.h"
#include "service/HTTP.h"
#include "support/FakeServiceFixture.h"
#include "support/PopupPick.h"
#include "support/VirtualCutterQueue.h"
#include "templates/ListColumns.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

// The main window before any choice: the stand-in connected, the local tables open (the vehicle table empty for
// the test to fill), no vehicle chosen.
class VehicleWindowFixture : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        ASSERT_TRUE(App::dbCheck());
        ASSERT_TRUE(App::dbconnect());
        Module1::currentValue = QStringList(6, QString());
        HTTP::CreateConnections();
    }
};

class SampleVehicleWindow : public VehicleWindowFixture {
protected:
    inline static const QString kWindshield = QStringLiteral("FF150_T_Windshield");
    inline static const QString kSlider = QStringLiteral("FF150_T_RearSlider");

    void SetUp() override {
        VehicleWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                            "VALUES ('FF150', 'F-150 SuperCrew', 'Tint', 'Ford', '2015', '2020')");
    }

    // A vehicle chosen with the mouse in the window's four popups, in the order a user picks them.
    static WindowMain& chooseVehicle(const QString& type, const QString& year, const QString& make,
                                     const QString& model) {
        WindowMain& w = *WindowMain::instance();
        PopupPick::pick(w.PopupMenutype(), type);
        PopupPick::pick(w.PopupMenuYear(), year);
        PopupPick::pick(w.PopupMenuMake(), make);
        PopupPick::pick(w.PopupMenuModelYrBodyStyle(), model);
        return w;
    }

    // The Ford F-150 of 2019 chosen with the mouse in the window's popups.
    static WindowMain& chooseFordF150() { return chooseVehicle("Tint", "2019", "Ford", "F-150 SuperCrew"); }

    // The template list's row of a template; -1 (and a failure) when it is not listed.
    static int templateRow(const QString& path) {
        Listbox& list = WindowMain::instance()->ListboxTemplates();
        for (int row = 0; row < list.RowCount(); ++row)
            if (list.CellValueAt(row, TemplateListColumn::Path) == path)
                return row;
        ADD_FAILURE() << "no row " << path.toStdString();
        return -1;
    }

    // A mouse click into a cell of a list, as the user clicks the icon or text there.
    static void clickCell(Listbox& list, int row, int column) {
        const QRect cell = list.visualRect(list.model()->index(row, column));
        ASSERT_FALSE(cell.isEmpty()) << row << "," << column;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The cut records the stand-in's Data API stored, in order.
    std::vector<FakeService::DataApiRecord> cutRecords() {
        return service().state<FakeService::DataApiState>().records("CutREST");
    }

    VirtualCutterQueue cutter;
};
