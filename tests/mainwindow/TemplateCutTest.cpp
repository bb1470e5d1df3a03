// A template cut from the main window as a user makes it: a vehicle picked with the mouse, a click on a template
// row's Cut cell in the Simple mode, the record kept by the stand-in Data API, and the job delivered through a
// queue of the private cupsd to the virtual cutter.
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "mainwindow/WindowMain.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/SampleCutRecord.h"
#include "support/windows/SampleVehicleWindow.h"
#include "support/TestEnv.h"
#include "templates/ListColumns.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

class TemplateCut : public SampleVehicleWindow {
protected:
    void SetUp() override {
        SampleVehicleWindow::SetUp();
        Module1::setting = QStringLiteral("Simple"); // the mode as the preferences keep it
    }

    // The sample vehicle chosen; answers the template list's row of the windshield strip.
    static int chooseWindshield() {
        chooseFordF150();
        return templateRow(kWindshield);
    }
    static void clickCut(int row) {
        clickCell(WindowMain::instance()->ListboxTemplates(), row, TemplateListColumn::Cut);
    }
};

TEST_F(TemplateCut, ClickOnTheCutCellSendsTheTemplateToTheCutterAndRecordsTheCut) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    const int row = chooseWindshield();
    ASSERT_GE(row, 0);

    clickCut(row);

    const QString hpgl = sampleFF150PlotterData(kWindshield);
    ASSERT_TRUE(hpgl.startsWith("IN;PU0,0;")) << hpgl.toStdString();
    // No model rules are loaded: the job goes as the service gave it, ended by the send's line break.
    EXPECT_EQ(cutter.nextCut(QStringLiteral("window-template-cut")), (hpgl + u'\n').toUtf8());

    const auto records = cutRecords();
    ASSERT_EQ(records.size(), 1u);
    const QString date = QString::fromStdString(records[0].fieldData.value("Date", ""));
    EXPECT_FALSE(date.isEmpty());
    EXPECT_EQ(records[0].fieldData, sampleWindshieldCutRecord(date)) << records[0].fieldData.dump();
    EXPECT_EQ(records[0].script, "UploadCutData");
    EXPECT_TRUE(service().state<FakeService::DataApiState>().openSessions().empty());

    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
    EXPECT_TRUE(testUi().questions.empty());
    // The next click takes its template up anew.
    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(CU::tlength, 0);
    EXPECT_EQ(Module1::listboxselected, "ListboxTemplates");
}

TEST_F(TemplateCut, AQueueThatRefusesTheJobIsShownToTheUserNamingTheCutter) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    ASSERT_TRUE(cutter.queue().reject()) << cutter.queue().error().toStdString();
    const int row = chooseWindshield();
    ASSERT_GE(row, 0);

    clickCut(row);

    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, "There was an error sending to the  Virtual Cutter (CUPS)");
    EXPECT_EQ(cutRecords().size(), 1u) << "the cut is recorded before the send";
    EXPECT_EQ(cutter.jobCount(), 0);
    EXPECT_TRUE(Module1::currentPath.isEmpty());
}

TEST_F(TemplateCut, WithoutACutterTheClickSaysSoAndAsksTheServiceNothing) {
    const int row = chooseWindshield();
    ASSERT_GE(row, 0);

    clickCut(row);

    EXPECT_EQ(testUi().messages, QStringList{"No Plotter Selected!"});
    EXPECT_TRUE(service().requestsTo("/fmi/.*").empty());
    // The template stays taken up, its preview shown.
    EXPECT_EQ(Module1::currentPath, kWindshield);
    EXPECT_FALSE(Module1::previewimage.isNull());
    EXPECT_EQ(WindowMain::instance()->ListboxTemplates().SelectedRowIndex(), row);
}

TEST_F(TemplateCut, InTheAdvancedModeTheClickQueuesTheTemplateAndSendsNothing) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    const int row = chooseWindshield();
    ASSERT_GE(row, 0);
    Module1::Advanced = 1;

    clickCut(row);
    clickCut(row);

    EXPECT_EQ(WindowMain::instance()->ListboxCutQ().RowCount(), 2);
    EXPECT_TRUE(service().requestsTo("/fmi/.*").empty());
    EXPECT_EQ(cutter.jobCount(), 0);
}

// The screen, not a fresh paint: after the cut the footer no longer names the template it let go. It went on naming
// it until some later repaint, which then cleared only the part of the footer under the Simple/Advanced panel.
TEST_F(TemplateCut, OnceTheCutLetsTheTemplateGoTheFooterOnScreenNoLongerNamesIt) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    const int row = chooseWindshield();
    ASSERT_GE(row, 0);
    WindowMain& w = *WindowMain::instance();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget& footer = w.CanvasFooterBanner();
    const QRect where(footer.mapTo(&w, QPoint(0, 0)), footer.size());
    // White pixels of the footer as the screen shows them (the window's backing store, not a new paint of it).
    const auto whitePixels = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage shown = w.screen()->grabWindow(w.winId()).toImage();
        int white = 0;
        for (int y = where.top(); y <= where.bottom(); ++y)
            for (int x = where.left(); x <= where.right(); ++x)
                white += shown.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        return white;
    };
    clickCell(w.ListboxTemplates(), row, TemplateListColumn::Name);
    ASSERT_GT(whitePixels(), 0) << "the footer names the template taken up";

    clickCut(row);
    ASSERT_FALSE(cutter.nextCut(QStringLiteral("window-template-cut-footer")).isEmpty());

    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(whitePixels(), 0);
}

} // namespace
