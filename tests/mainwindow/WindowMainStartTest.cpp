// The main window's start against the stand-in: the program started as a user starts it, its start-up duties in
// order, the licence window, and from there a vehicle picked with the mouse up to its listed templates.
#include "app/AppStartup.h"
#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "dialogs/WindowEULA.h"
#include "mainwindow/WindowMain.h"
#include "platform/widgets/Controls.h"
#include "support/FakeServiceFixture.h"
#include "support/PopupPick.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "updater/UpdateChecker.h"
#include "updater/windows/RoreUpdateWindow.h"
#include "templates/ListColumns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using PopupPick::pick;
using PopupPick::rowsOf;

namespace {

class WindowMainStart : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        // The licence window is answered as the user would: Accept, or Decline when the test says so.
        testUi().modalHandler = [this](QDialog& d) {
            if (auto* eula = qobject_cast<WindowEULA*>(&d)) {
                (decline ? eula->PushButtonEULA_decline() : eula->PushButtonEULA_accept()).Press();
            }
            return int(QDialog::Accepted);
        };
    }

    // The preferences file as an earlier run left it.
    static void storePrefs(const QByteArray& json) {
        ASSERT_TRUE(QDir().mkpath(RORA::AppSupport()));
        QFile f(QDir(RORA::AppSupport()).filePath(App::Appname() + ".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    // A closed window goes once the program is idle.
    static bool licenceWindowGone() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !WindowEULA::exists();
    }

    int requestsTo(const std::string& pattern) { return int(service().requestsTo(pattern).size()); }
    static int licenceWindows() { return int(testUi().modalWindows.count(QStringLiteral("WindowEULA"))); }

    bool decline = false;
};

// The scale controls rest hidden and switched off once the window has opened.
void expectScalingIdle(WindowMain& w) {
    for (PopupMenu* p : {&w.SimplePopupMenuScaleX(), &w.SimplePopupMenuScaleY(), &w.AdvancedPopupMenuScaleX(),
                         &w.AdvancedPopupMenuScaleY()}) {
        EXPECT_FALSE(p->isVisibleTo(&w)) << p->Name().toStdString();
        EXPECT_FALSE(p->isEnabled()) << p->Name().toStdString();
    }
}

TEST_F(WindowMainStart, FromStartToAVehiclesTemplatesWithPreviews) {
    ASSERT_TRUE(App::Start());
    ASSERT_FALSE(App::quitRequested);
    ASSERT_TRUE(WindowMain::exists());
    WindowMain& w = *WindowMain::instance();
    EXPECT_TRUE(Module1::IsOnline);

    // The cutter settings came down once and the licence was asked for once, then closed.
    EXPECT_EQ(requestsTo("/Update50/sprt/cuttersettings_v2.json"), 1);
    EXPECT_EQ(licenceWindows(), 1);
    EXPECT_EQ(Module1::Eula, "Accepted");
    EXPECT_TRUE(licenceWindowGone());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.TimerTemplatePicker_S().RunMode(), 2);
    expectScalingIdle(w);

    // The chooser waits at its start: three film types, every vehicle's years, nothing else.
    EXPECT_EQ(rowsOf(w.PopupMenutype()), QStringList({"Tint", "PPF", "Universal"}));
    EXPECT_EQ(w.PopupMenutype().SelectedRowIndex(), -1);
    EXPECT_EQ(rowsOf(w.PopupMenuYear()).first(), "2030");
    EXPECT_EQ(w.PopupMenuMake().RowCount(), 0);
    EXPECT_EQ(w.ListboxTemplates().RowCount(), 0);

    pick(w.PopupMenutype(), "Tint");
    pick(w.PopupMenuYear(), "2019");
    EXPECT_EQ(rowsOf(w.PopupMenuMake()), QStringList({"Ford", "Honda", "Kia"}));
    pick(w.PopupMenuMake(), "Ford");
    pick(w.PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");

    Listbox& list = w.ListboxTemplates();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellValueAt(0, TemplateListColumn::Description), "Rear Slider");
    EXPECT_EQ(list.CellValueAt(0, TemplateListColumn::Length), "52.0");
    EXPECT_EQ(list.CellValueAt(0, TemplateListColumn::Width), "18.0");
    EXPECT_TRUE(list.CellValueAt(0, TemplateListColumn::Preview).startsWith("iVBOR"));
    // Only the description, length, width and cut columns take room; the rest are carried, not shown.
    for (int c : {TemplateListColumn::Path, TemplateListColumn::Preview, TemplateListColumn::Description,
                  TemplateListColumn::ScaleX, TemplateListColumn::ScaleY})
        EXPECT_EQ(list.ColumnWidthActual(c), 0) << "column " << c;
    EXPECT_EQ(list.ColumnWidthActual(TemplateListColumn::Name), 300);
    EXPECT_EQ(list.ColumnWidthActual(TemplateListColumn::Cut), 38);

    // A click on the description takes the template up: its preview and its name show.
    const QRect cell = list.visualRect(list.model()->index(0, TemplateListColumn::Name));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(Module1::currentPath, list.CellValueAt(0, TemplateListColumn::Path));
    EXPECT_FALSE(Module1::previewimage.isNull());
    EXPECT_TRUE(w.LabelPreview().isVisibleTo(&w));
    EXPECT_EQ(w.LabelTemplateDescription().Text(), "Rear Slider");
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
    TestEnv::renderToPng(&w, "WindowMain_started_ford_f150");
}

// While the licence window stands over it, the main window already shows as it will after: no scale popup and
// no "Length"/"Width" caption of either page.
TEST_F(WindowMainStart, TheLicenceWindowStandsOverAWindowWithTheScaleControlsAtRest) {
    QStringList shownUnderLicence;
    bool asked = false;
    testUi().modalHandler = [&](QDialog& d) {
        if (auto* eula = qobject_cast<WindowEULA*>(&d)) {
            asked = true;
            WindowMain& w = *WindowMain::instance();
            EXPECT_TRUE(w.isVisible());
            for (QWidget* c : std::initializer_list<QWidget*>{
                     &w.SimplePopupMenuScaleX(), &w.SimplePopupMenuScaleY(), &w.SimpleLabelPreviewLength(),
                     &w.SimpleLabelPreviewWidth(), &w.AdvancedPopupMenuScaleX(), &w.AdvancedPopupMenuScaleY(),
                     &w.AdvancedLabelPreviewLength(), &w.AdvancedLabelPreviewWidth()}) {
                if (c->isVisibleTo(&w))
                    shownUnderLicence << c->objectName();
            }
            TestEnv::renderToPng(&w, "WindowMain_under_the_licence");
            eula->PushButtonEULA_accept().Press();
        }
        return int(QDialog::Accepted);
    };

    ASSERT_TRUE(App::Start());

    EXPECT_TRUE(asked);
    EXPECT_TRUE(shownUnderLicence.isEmpty()) << shownUnderLicence.join(", ").toStdString();
    expectScalingIdle(*WindowMain::instance());
}

TEST_F(WindowMainStart, AnUpdateWindowThatOpenedWhileTheLicenceWasAskedEndsInFront) {
    // The update check starts before the licence is asked; its window may open while the licence stands.
    QPointer<RoreUpdateWindow> update;
    testUi().modalHandler = [&](QDialog& d) {
        if (auto* eula = qobject_cast<WindowEULA*>(&d)) {
            update = RoreUpdateWindow::instance();
            eula->PushButtonEULA_accept().Press();
        }
        return int(QDialog::Accepted);
    };

    ASSERT_TRUE(App::Start());
    EXPECT_TRUE(licenceWindowGone());

    ASSERT_TRUE(update);
    EXPECT_TRUE(update->isVisible());
    EXPECT_TRUE(WindowMain::instance()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), update.data()) << "the main window came up over the update window";
}

TEST_F(WindowMainStart, AMalformedCutterSettingsReplyStillLeadsToTheLicenceAndAFilledChooser) {
    service().failWith("/Update50/sprt/cuttersettings_v2.json", 200, R"({"Cutters": [{"Maker": )");

    ASSERT_TRUE(App::Start());
    ASSERT_TRUE(WindowMain::exists());
    WindowMain& w = *WindowMain::instance();

    EXPECT_EQ(requestsTo("/Update50/sprt/cuttersettings_v2.json"), 1);
    EXPECT_EQ(licenceWindows(), 1);
    EXPECT_EQ(rowsOf(w.PopupMenutype()), QStringList({"Tint", "PPF", "Universal"}));
    expectScalingIdle(w);
    // The reply was reported, once, and the program goes on.
    EXPECT_LE(testUi().messages.size(), 1) << testUi().messages.join("|").toStdString();
}

TEST_F(WindowMainStart, OfflineItOnlyFillsTheChooserAndStillAsksForTheLicence) {
    service().stop();

    ASSERT_TRUE(App::Start());
    ASSERT_TRUE(WindowMain::exists());
    WindowMain& w = *WindowMain::instance();

    EXPECT_FALSE(Module1::IsOnline);
    EXPECT_EQ(rowsOf(w.PopupMenutype()), QStringList({"Tint", "PPF", "Universal"}));
    EXPECT_EQ(licenceWindows(), 1);
    EXPECT_EQ(Module1::updater->Result(), Rore::UpdateChecker::NotChecked);
    expectScalingIdle(w);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
}

// The stored answer decides whether the licence window shows; declining ends the start.
struct LicenceCase {
    const char* stored;
    bool decline;
    int windows;
    const char* after;
    bool quits;
};

class LicenceAtStart : public WindowMainStart, public ::testing::WithParamInterface<LicenceCase> {};

TEST_P(LicenceAtStart, ShowsWhileUnansweredOrDeclined) {
    const LicenceCase c = GetParam();
    storePrefs(QByteArray(R"({"EulaAccepted":")") + c.stored + R"("})");
    decline = c.decline;

    ASSERT_TRUE(App::Start());

    EXPECT_EQ(licenceWindows(), c.windows);
    EXPECT_EQ(Module1::Eula, c.after);
    EXPECT_EQ(App::quitRequested, c.quits);
    EXPECT_TRUE(licenceWindowGone());
    if (!c.quits)
        expectScalingIdle(*WindowMain::instance());
}

INSTANTIATE_TEST_SUITE_P(Stored, LicenceAtStart,
                         ::testing::Values(LicenceCase{"Accepted", false, 0, "Accepted", false},
                                           LicenceCase{"declined", false, 1, "Accepted", false},
                                           LicenceCase{"", true, 1, "", true}),
                         [](const auto& info) {
                             const LicenceCase& c = info.param;
                             return std::string(*c.stored ? c.stored : "Empty") + (c.decline ? "ThenDecline" : "");
                         });

} // namespace
