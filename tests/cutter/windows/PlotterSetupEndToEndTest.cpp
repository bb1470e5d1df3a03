// The plotter setup from the menu item to a cut: USB cutters from a fake enumerator, the vendor list from the
// stand-in, the model table from its settings file, a usb backend script that reports the queue cutter's device,
// and the private scheduler. Each choice becomes the current cutter, survives a restart in the preferences
// file, and a job sent afterwards reaches that cutter byte for byte.
#include "app/AppStartup.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "cutter/windows/SetupPlotterDialog.h"

#include "support/CupsQueue.h"
#include "support/FakeCutterTransport.h"
#include "support/FakeServiceFixture.h"
#include "support/FakeUsbEnumerator.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "dialogs/MainMenuBar.h"
#include "platform/Json.h"
#include "platform/Settings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "prefs/Preferences.h"
#include "service/HTTP.h"

#include "support/QtPrint.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using Usb = FakeUsbEnumerator;

namespace {

const QString kJob = QStringLiteral("IN;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU0,0;");

class SetupEndToEnd : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::URLConnect = std::make_shared<HTTP::URLConnector>();
        ASSERT_TRUE(App::dbCheck());
        CU::localsettings = true;
        QFile file(TestEnv::sourceDir() + "/tools/fakeservice/data/Update50/sprt/cuttersettings_v2.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Module1::UPD_DB_UpdateCutterSettings(QString::fromUtf8(file.readAll()));
        Module1::SendAccess = std::make_shared<QSemaphore>(1);
        Usb::present({Usb::device("X100 Cutter", "AC0001", 6790, 4660), Usb::device("iPhone", "A1", 1452, 4776),
                      Usb::device("Pro60 Cutter", "VC0001234XY", 1137, 22136)});
        // No usb backend unless a test gives one (the system's lists nothing here, and only for root).
        Settings s = Settings::get();
        s.cupsUsbBackend.clear();
        Settings::set(s);
        App::_ApplicationAddMenuHandlers();
    }

    // Chooses the row of that name in the first setup dialog, from the menu item.
    void chooseFromMenu(const QString& name) {
        testUi().modalHandler = [this, name](QDialog& d) {
            d.show();
            auto& panel = dynamic_cast<SetupPlotterDialog&>(*DialogUtilities::CCDialog);
            Listbox& list = panel.ListboxDevices();
            for (int r = 0; r < list.RowCount(); ++r) {
                listed << list.CellValueAt(r, 0);
                if (list.CellValueAt(r, 0) == name)
                    list.setSelectedRowIndex(r);
            }
            panel.PushButtonSelect().Press();
            return int(QDialog::Rejected);
        };
        QAction* item = MainMenuBar::instance().action("SetupCutterMenu");
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    // What the preferences file says, then a restart: the program's state gone and read back from the file.
    Json restart() {
        QFile f(QDir(RORA::AppSupport()).filePath(App::Appname() + ".json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const Json prefs = JsonUtil::parse(f.readAll()).value_or(Json());
        CU::mycutter.reset();
        CU::CUPS = !CU::CUPS;
        Module1::UTL_ReadPrefs();
        return prefs;
    }

    QStringList listed;
};

TEST_F(SetupEndToEnd, AUsbCutterChosenFromTheMenu) {
    const std::shared_ptr<FakeUsbCutter> device = installFakeUsbCutter();
    chooseFromMenu("Acme_X100");

    EXPECT_EQ(listed, QStringList({"Acme_X100", "Vinylcraft_Pro60"})); // Apple's device is not offered
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Acme_X100");
    EXPECT_FALSE(CU::CUPS);

    const Json prefs = restart();
    EXPECT_EQ(prefs.value("PREF_CutterPort", ""), "6790|4660");
    EXPECT_EQ(prefs.value("PREF_CutterSelection", ""), "Acme_X100");
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Acme_X100");
    EXPECT_EQ(CU::mycutter->VendorID, 6790);
    EXPECT_EQ(CU::mycutter->ProductID, 4660);
    EXPECT_FALSE(CU::CUPS);

    Module1::UTL_CUT_SetCutterSettings();
    CU::SetCutterSettings();
    const QString answer = CU::Send_onthread(kJob);
    ASSERT_TRUE(answer.startsWith(u"sent: ")) << answer.toStdString();
    EXPECT_TRUE(CU::pltData.startsWith(u"IN;SP1;")) << CU::pltData.toStdString(); // the model's own header
    QByteArray received;
    for (const QByteArray& piece : device->payloads())
        received += piece;
    EXPECT_EQ(received, CU::pltData.trimmed().toUtf8());
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(" / ").toStdString();
}

// The queue exists with another device; the backend reports the cutter's device under the queue's name, the
// choice points the queue at it, and a job through the queue reaches the cutter.
TEST_F(SetupEndToEnd, ACupsCutterChosenFromTheMenu) {
    SKIP_WITHOUT_CUPS();
    CupsQueue queue;
    ASSERT_TRUE(queue.startListener()) << queue.error().toStdString();
    ASSERT_TRUE(queue.createFor("socket://127.0.0.1:9")) << queue.error().toStdString();
    QString reported = queue.name();
    reported.replace(u'_', u' ');
    Settings s = Settings::get();
    s.cupsUsbBackend = TestEnv::writeScript(
        "usb",
        QStringLiteral("echo 'network socket \"Unknown\" \"Network Printer\"'\n"
                       "echo 'direct %1 \"%2\" \"Vinylcraft Pro60\" \"MFG:Vinylcraft;MDL:Pro60;SERN:VC0001234;\" "
                       "\"\"'")
            .arg(queue.deviceUri(), reported));
    Settings::set(s);

    chooseFromMenu("Vinylcraft_Pro60");

    EXPECT_EQ(listed, QStringList({"Acme_X100", "Vinylcraft_Pro60"}));
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Vinylcraft_Pro60");
    EXPECT_EQ(CU::mycutter->QueName, queue.name());
    EXPECT_TRUE(CU::CUPS);

    const Json prefs = restart();
    EXPECT_EQ(prefs.value("PREF_CutterPort", ""), ("CUPS|" + queue.name()).toStdString());
    EXPECT_EQ(prefs.value("PREF_CutterSelection", ""), "Vinylcraft_Pro60");
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->QueName, queue.name());
    EXPECT_TRUE(CU::CUPS);

    Module1::UTL_CUT_SetCutterSettings();
    CU::SetCutterSettings();
    EXPECT_EQ(CU::PostFeed, 1.5); // the model's own rules
    const QString answer = CU::Send_onthread(kJob);
    ASSERT_TRUE(answer.startsWith(u"sent: ")) << answer.toStdString();
    EXPECT_EQ(queue.waitForJob(), (CU::pltData + u'\n').toUtf8());
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(" / ").toStdString();
}

} // namespace
