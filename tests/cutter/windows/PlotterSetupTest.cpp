// The plotter setup: the device list box, the selection and setup answers, the setup dialog and the device
// table driven through their buttons and clicks, and the "Setup Plotter" command from the menu's point of view.
// The devices come from a fake USB enumerator, the model table from the stand-in's settings file, and lpadmin is
// a script that records its arguments.
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "cutter/SetupAnswer.h"
#include "cutter/USBdevice.h"
#include "cutter/windows/CutterSettings.h"
#include "cutter/windows/PlotterSetup.h"
#include "cutter/windows/SetupPlotterDialog.h"

#include "support/FakeUsbEnumerator.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "data/App.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"

#include "support/QtPrint.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using Usb = FakeUsbEnumerator;

namespace {

std::shared_ptr<USBdevice> entry(const QString& name, bool supported, bool cups, const QString& queue = {},
                                 const QString& uri = {}) {
    auto d = std::make_shared<USBdevice>();
    d->DeviceName = name;
    d->Mfg = name + QStringLiteral(" Inc");
    d->VendorID = QStringLiteral("1");
    // The product id is the name without its first character, so "A1" gives "1" and "D4" gives
    // "4", and a row can be traced to its entry by that id. A name of one character gives "0".
    d->ProductID = name.size() > 1 ? name.mid(1) : QStringLiteral("0");
    d->supported = supported;
    d->CUPS = cups;
    d->QueName = queue;
    d->URI = uri;
    return d;
}

// Reads through CellValueAt without asking for the column count, so it also reaches values stored
// beyond the columns on show.
QStringList column(Listbox& list, int c) {
    QStringList out;
    for (int r = 0; r < list.RowCount(); ++r)
        out << list.CellValueAt(r, c);
    return out;
}

TEST(DeviceListBox, RowsOfTheFilteredEntriesWithIdsAndQueueTags) {
    CU::USBdevices = {entry("A1", true, false, "QA", "usb://a"), entry("B2", false, true, "QB", "usb://b"),
                      entry("C3", true, true, "QC", ""), entry("D4", true, true, "QD", "usb://d")};
    Listbox list;
    list.AddRow(QStringLiteral("earlier"));
    // The filter keeps A1, C3 and D4 and leaves out B2, the one entry that is not supported. Rows
    // are appended: "earlier" stays at row 0, so the entries start at row 1.
    CU::FormatListBoxDevices(&list, "50%,50%,0%,0%", "supported");

    // Four widths give three columns here, and "60,*" in the next test gives one: in both, the
    // count equals the number of commas in the width text.
    EXPECT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.ColumnWidths(), u"50%,50%,0%,0%");
    EXPECT_EQ(list.DefaultRowHeight(), 29);
    EXPECT_EQ(column(list, 0), QStringList({"earlier", "A1", "C3", "D4"}));
    EXPECT_EQ(column(list, 1), QStringList({"", "A1 Inc", "C3 Inc", "D4 Inc"}));
    EXPECT_EQ(column(list, 2), QStringList({"", "1", "1", "1"}));
    EXPECT_EQ(column(list, 3), QStringList({"", "1", "3", "4"})); // past the shown columns, still readable
    EXPECT_FALSE(list.RowTagAt(1).isValid());                     // not driven through CUPS: no tag
    // The tag is queue, bar, URI. The bar stays when the URI is empty, so the two parts can still
    // be told apart.
    EXPECT_EQ(list.RowTagAt(2).toString(), u"QC|");
    EXPECT_EQ(list.RowTagAt(3).toString(), u"QD|usb://d");
    EXPECT_FALSE(list.HasVerticalScrollbar()); // four rows
    CU::FormatListBoxDevices(&list, "50%,50%,0%,0%", "ALL");
    // The four rows from before plus all four entries make eight, which is enough to switch the
    // scrollbar on.
    EXPECT_EQ(list.RowCount(), 8);
    EXPECT_TRUE(list.HasVerticalScrollbar());
}

TEST(DeviceListBox, AnyOtherFilterAddsNoRowButSetsTheListUp) {
    CU::USBdevices = {entry("A1", true, false)};
    // "Supported devices" is among the filters to show that a text merely beginning like a known
    // filter does not select any entry.
    for (const char* filter : {"", "Supported devices", "none"}) {
        Listbox list;
        // Switched on beforehand, because a list without rows would otherwise not show whether the
        // call resets it.
        list.setHasVerticalScrollbar(true);
        CU::FormatListBoxDevices(&list, "60,*", filter);
        EXPECT_EQ(list.RowCount(), 0) << filter;
        EXPECT_EQ(list.ColumnCount(), 1) << filter;
        EXPECT_EQ(list.DefaultRowHeight(), 29) << filter;
        EXPECT_TRUE(list.HasVerticalScrollbar()) << filter; // never switched off
    }
}

TEST(SelectDevice, AnswersForUsbRowsCupsRowsAndNoRow) {
    Listbox list;
    list.setColumnCount(3);
    list.AddRow(QStringList{"Plotter A", "Maker", "01118"});
    // Column 3 lies past the three columns set above; the product id is kept there, as
    // FormatListBoxDevices does it.
    list.setCellValueAt(0, 3, "2049");
    list.AddRow(QStringList{"Plotter B", "Maker", "0"});
    list.setRowTagAt(1, QStringLiteral("Cutter1|usb://Maker/B?serial=1"));
    list.AddRow(QStringList{"Odd", "", "x12"});
    list.setCellValueAt(2, 3, "7.9 rev");

    CU::CUPS = true;
    // A row without a tag answers name, vendor id and product id, and turns the CUPS flag off. The
    // ids pass through a number, so "01118" loses its leading zero.
    EXPECT_EQ(CU::SelectDevice(&list, 0), u"Plotter A|1118|2049");
    EXPECT_FALSE(CU::CUPS);
    // A tagged row answers its name followed by the tag and a closing bar; the "0" in its vendor
    // column is not used, and the flag goes on.
    EXPECT_EQ(CU::SelectDevice(&list, 1), u"Plotter B|Cutter1|usb://Maker/B?serial=1|");
    EXPECT_TRUE(CU::CUPS);
    EXPECT_EQ(CU::SelectDevice(&list, -1), u"cancel");
    EXPECT_TRUE(CU::CUPS); // no row: the flag stays
    // Text that does not begin with a number counts as 0, and only the leading whole number is
    // taken: "x12" gives 0 and "7.9 rev" gives 7.
    EXPECT_EQ(CU::SelectDevice(&list, 2), u"Odd|0|7");
    EXPECT_FALSE(CU::CUPS);
}

struct AnswerCase {
    const char* name;
    bool cups;
    QString text;
    QString result;
    // DeviceName|VendorID|ProductID|QueName of the new current cutter; empty: the current cutter stays.
    QString cutter;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Runs one answer text against a known current cutter. The CUPS flag is an input here: it decides
// whether the second field is read as a vendor id or as a queue name, and it must come out
// unchanged.
TEST_P(SetupAnswer, TurnsAChoiceIntoTheCurrentCutter) {
    const AnswerCase& c = GetParam();
    auto before = std::make_shared<Cutter>(QString(), QString());
    before->DeviceName = QStringLiteral("Before");
    // The test keeps its own pointer to this cutter, so the checks below compare identity: a
    // choice must put a new object in place, and any other answer must leave this very one.
    CU::mycutter = before;
    CU::CUPS = c.cups;

    EXPECT_EQ(CU::ProcessSetupAnswer(c.text), c.result);

    if (c.cutter.isEmpty()) {
        EXPECT_EQ(CU::mycutter, before);
        return;
    }
    ASSERT_NE(CU::mycutter, before);
    const Cutter& now = *CU::mycutter;
    // The four values are joined in the order of AnswerCase::cutter. A USB cutter has no queue, so
    // its text ends in a bar, as in "Plotter A|1118|2049|".
    EXPECT_EQ(QStringList({now.DeviceName, QString::number(now.VendorID), QString::number(now.ProductID), now.QueName})
                  .join(u'|'),
              c.cutter);
    EXPECT_FALSE(now.CUPS); // the send sets the cutter's own flag
    EXPECT_EQ(now.m, nullptr);
    EXPECT_EQ(CU::CUPS, c.cups);
}

// A USB choice returns just the name, while a CUPS choice returns the whole answer and so still
// carries queue and URI. An answer without a bar is passed back as it came and makes no cutter. In
// "2049:rev" the number ends at the colon and the field after it is ignored; "vendor" and "1e99"
// both become 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, SetupAnswer,
    ::testing::Values(AnswerCase{"CancelKeepsItsCase", false, "Cancel", "Cancel", ""},
                      AnswerCase{"LowerCancel", true, "cancel", "cancel", ""},
                      AnswerCase{"Open", false, "OPEN", "OPEN", ""},
                      AnswerCase{"Detect", false, "detect", "detect", ""}, AnswerCase{"Empty", true, "", "", ""},
                      AnswerCase{"BareName", false, "Plotter A", "Plotter A", ""},
                      AnswerCase{"Usb", false, "Plotter A|1118|2049", "Plotter A", "Plotter A|1118|2049|"},
                      AnswerCase{"UsbProductBeforeAColon", false, "Plotter A|1118|2049:rev|x", "Plotter A",
                                 "Plotter A|1118|2049|"},
                      AnswerCase{"UsbIdsThatAreNoNumbers", false, "P|vendor|1e99", "P", "P|0|0|"},
                      AnswerCase{"Cups", true, "Plotter B|Cutter1|usb://x?serial=1|",
                                 "Plotter B|Cutter1|usb://x?serial=1|", "Plotter B|0|0|Cutter1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The dialogs ---------------------------------------------------------------------------------------------

class PlotterSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        CU::localsettings = true;
        QFile file(TestEnv::sourceDir() + "/tools/fakeservice/data/Update50/sprt/cuttersettings_v2.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Module1::UPD_DB_UpdateCutterSettings(QString::fromUtf8(file.readAll()));
        // The first two match models in the table loaded above; the label printer does not. It
        // therefore appears only where every device is listed, and serves as the unsupported
        // choice.
        Usb::present({Usb::device("X100 Cutter", "AC0001", 6790, 4660),
                      Usb::device("Pro60 Cutter", "VC0001234", 1137, 22136),
                      Usb::device("Label Printer", "LP1", 4711, 1)});
        Seams::active().cupsDestinations = [] { return QStringList(); };
        Settings s = Settings::get();
        s.cupsUsbBackend.clear();
        lpadminLog = TestEnv::tempDir() + "/lpadmin.log";
        // The script appends one argument per line and closes each run with "---", the format
        // lpadminRuns() reads back. The log is not emptied within a test, so its runs add up.
        s.lpadminPath = TestEnv::writeScript(
            "lpadmin", QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1'; echo --- >> '%1'")
                           .arg(lpadminLog));
        Settings::set(s);
        // Stands in for the modal loop: the host shown n-th gets steps[n], counted from 0, and a
        // host without a step ends at once. The number is taken before the step runs, so a host
        // opened from inside a step would get the next one. The result is Rejected each time, so
        // the answers the tests see cannot come from the dialog's result code.
        testUi().modalHandler = [this](QDialog& d) {
            const size_t step = shown++;
            hosts << QString::fromUtf8(d.metaObject()->className());
            d.show();
            if (step < steps.size())
                steps[step](d);
            return int(QDialog::Rejected);
        };
    }

    // The panel of the host on screen.
    template <class Panel = SetupPlotterDialog> static Panel& panel() {
        // The panel is looked up anew on each call, because the global is replaced when another
        // host opens. A missing panel or one of another type throws, so callers can use the
        // reference without a check.
        auto* p = dynamic_cast<Panel*>(DialogUtilities::CCDialog.get());
        if (!p)
            throw std::runtime_error("no such panel hosted");
        return *p;
    }
    static void selectRow(const QString& name) {
        Listbox& list = panel().ListboxDevices();
        for (int r = 0; r < list.RowCount(); ++r) {
            if (list.CellValueAt(r, 0) == name) {
                list.setSelectedRowIndex(r);
                return;
            }
        }
        // FAIL returns from this helper only; the calling step carries on, with no row selected by
        // it.
        FAIL() << "no row " << name.toStdString();
    }
    // The point is in viewport coordinates, so clicks must be sent to list.viewport() and not to
    // the list itself.
    static QPoint cellCentre(Listbox& list, int row) { return list.visualRect(list.model()->index(row, 0)).center(); }
    // lpadmin runs so far, each its argument vector.
    std::vector<QStringList> lpadminRuns() const {
        QFile f(lpadminLog);
        std::vector<QStringList> runs;
        // The script creates the log on its first run, so a log that cannot be opened counts as no
        // runs.
        if (!f.open(QIODevice::ReadOnly))
            return runs;
        QStringList run;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line == u"---") {
                runs.push_back(run);
                run.clear();
            } else {
                run << line;
            }
        }
        return runs;
    }
    // Makes a new object each time, with a name but no ids. Tests that must show the cutter was
    // left alone take a copy of the pointer afterwards and compare it.
    static void keepCurrentCutter(const QString& name) {
        CU::mycutter = std::make_shared<Cutter>(QString(), QString());
        CU::mycutter->DeviceName = name;
    }

    std::vector<std::function<void(QDialog&)>> steps;
    // Counts the hosts shown and picks the next step, so it must go back to 0 before a test opens
    // another dialog with new steps.
    size_t shown = 0;
    QStringList hosts;
    QString lpadminLog;
};

const QString kProUri = QStringLiteral("usb://Vinylcraft/Vinylcraft_Pro60?serial=VC0001234");
// The answer of a queue row: name, queue, URI and a closing bar. It is built from kProUri, which
// must stay defined above it, since constants in one source file are initialised in order.
const QString kProAnswer = QStringLiteral("Vinylcraft_Pro60|Vinylcraft_Vinylcraft_Pro60|") + kProUri + u'|';

TEST_F(PlotterSetup, OpenListsTheSupportedCuttersAndSelectMakesOneCurrent) {
    steps = {[](QDialog& d) {
        auto& p = panel();
        auto& host = dynamic_cast<CustomDialogs&>(d);
        EXPECT_EQ(QSize(host.Width(), host.Height()), QSize(500, 300));
        EXPECT_EQ(p.Label1().Text(), u"Select a Plotter from the list!");
        EXPECT_TRUE(p.PushButtonDetect().isVisible());
        Listbox& list = p.ListboxDevices();
        EXPECT_EQ(column(list, 0), QStringList({"Acme_X100", "Vinylcraft_Pro60"}));
        EXPECT_EQ(column(list, 1), QStringList({"Acme Plotters", "Vinylcraft"}));
        // The vendor id column has no width: users do not see it, but SelectDevice reads it from
        // the row.
        EXPECT_EQ(list.ColumnWidthActual(2), 0);
        EXPECT_EQ(list.RowTagAt(1).toString(), QStringLiteral("Vinylcraft_Vinylcraft_Pro60|") + kProUri);
        list.setSelectedRowIndex(0);
        TestEnv::renderToPng(&host, "setup-plotter-dialog");
        p.PushButtonSelect().Press();
    }};

    // The caller gets only the name; vendor and product id have already gone into the new current
    // cutter, as checked below.
    EXPECT_EQ(CU::SetupPlotter(nullptr, "open", ""), u"Acme_X100");

    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Acme_X100");
    EXPECT_EQ(CU::mycutter->VendorID, 6790);
    EXPECT_EQ(CU::mycutter->ProductID, 4660);
    EXPECT_EQ(CU::mycutter->QueName, u"");
    EXPECT_FALSE(CU::CUPS);
    // The pointer to the host must be cleared once the dialog has ended.
    EXPECT_TRUE(DialogUtilities::GC.isNull());
    EXPECT_EQ(hosts, QStringList({"CustomDialogs"}));
    EXPECT_TRUE(lpadminRuns().empty());
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(" / ").toStdString();
}

TEST_F(PlotterSetup, DetectListsEveryDeviceWithoutTheAdvancedButton) {
    keepCurrentCutter("Before");
    const auto before = CU::mycutter;
    steps = {[](QDialog&) {
        EXPECT_FALSE(panel().PushButtonDetect().isVisible());
        EXPECT_EQ(column(panel().ListboxDevices(), 0), QStringList({"Acme_X100", "Vinylcraft_Pro60", "Label Printer"}));
        // Without a selected row the answer is the lower-case "cancel", whereas the Cancel button
        // gives "Cancel". Neither replaces the current cutter.
        panel().PushButtonSelect().Press(); // no row selected
    }};
    EXPECT_EQ(CU::SetupPlotter(nullptr, "detect", ""), u"cancel");
    EXPECT_EQ(CU::mycutter, before);
}

TEST_F(PlotterSetup, ACupsRowBecomesTheCurrentCutterByItsQueue) {
    steps = {[](QDialog&) {
        selectRow("Vinylcraft_Pro60");
        panel().PushButtonSelect().Press();
    }};
    EXPECT_EQ(CU::SetupPlotter(nullptr, "open", ""), kProAnswer);
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Vinylcraft_Pro60");
    EXPECT_EQ(CU::mycutter->QueName, u"Vinylcraft_Vinylcraft_Pro60");
    // A queue answer carries no USB ids, so the cutter is known by its queue and the vendor id
    // stays 0.
    EXPECT_EQ(CU::mycutter->VendorID, 0);
    EXPECT_TRUE(CU::CUPS);
    EXPECT_TRUE(lpadminRuns().empty()); // Select leaves the queue to the command
}

TEST_F(PlotterSetup, CancelAdvancedAndClosingTheHost) {
    // Each way out with the answer it leaves. The Advanced button answers "open", which makes the
    // command show a second dialog; closing the window or pressing Escape leaves the answer empty.
    const std::pair<std::function<void(QDialog&)>, QString> ways[] = {
        {[](QDialog&) { panel().PushButtonCancel().Press(); }, "Cancel"},
        {[](QDialog&) { panel().PushButtonDetect().Press(); }, "open"},
        {[](QDialog& d) { d.close(); }, ""},
        {[](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, ""},
    };
    for (const auto& [act, answer] : ways) {
        keepCurrentCutter("Before");
        const auto before = CU::mycutter;
        shown = 0;
        steps = {[act](QDialog& d) {
            // A row is selected first, to show that a selection alone chooses nothing until Select
            // is pressed.
            selectRow("Acme_X100");
            act(d);
        }};
        EXPECT_EQ(CU::SetupPlotter(nullptr, "open", ""), answer);
        EXPECT_EQ(CU::mycutter, before) << answer.toStdString();
        EXPECT_TRUE(DialogUtilities::GC.isNull());
    }
}

TEST_F(PlotterSetup, AControlClickShowsTheDeviceTableInstead) {
    // The gesture works on the list and on the bare panel beside it. Each is tried in its own
    // turn, with the step counter and the host list reset.
    const std::function<void(QDialog&)> clicks[] = {
        [](QDialog&) {
            Listbox& list = panel().ListboxDevices();
            QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(list, 1));
        },
        [](QDialog&) { QTest::mouseClick(&panel(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5)); },
    };
    for (const auto& click : clicks) {
        shown = 0;
        hosts.clear();
        bool tableSeen = false;
        steps = {[&](QDialog& d) {
                     // A plain click changes nothing.
                     Listbox& list = panel().ListboxDevices();
                     // Plain clicks at both places come first: the host must stay open and
                     // current, so that what closes it afterwards can only be the click with the
                     // Control key.
                     QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 0));
                     QTest::mouseClick(&panel(), Qt::LeftButton, {}, QPoint(5, 5));
                     EXPECT_TRUE(d.isVisible());
                     EXPECT_EQ(DialogUtilities::GC.data(), &d);
                     click(d);
                     // The setup dialog is hidden by the click itself; the table then arrives in a
                     // second host, which runs the next step.
                     EXPECT_FALSE(d.isVisible());
                 },
                 [&](QDialog& d) {
                     tableSeen = true;
                     auto& table = panel<CutterSettings>();
                     auto& host = dynamic_cast<CustomDialogs&>(d);
                     EXPECT_EQ(QSize(host.Width(), host.Height()), QSize(500, 300));
                     Listbox& list = table.ListboxDevices();
                     // An assertion, since the loops below read eight columns and a fixed row.
                     ASSERT_EQ(list.ColumnCount(), 8);
                     ASSERT_TRUE(list.HasHeader());
                     QStringList headings;
                     for (int c = 0; c < 8; ++c)
                         headings << list.HeaderAt(c);
                     EXPECT_EQ(headings, QStringList({"DeviceName", "Mfg", "ProductName", "QueName", "SerialNo",
                                                      "URI/Port", "VendorID", "ProductID"}));
                     ASSERT_EQ(list.RowCount(), 3);
                     QStringList pro;
                     for (int c = 0; c < 8; ++c)
                         pro << list.CellValueAt(1, c);
                     EXPECT_EQ(pro,
                               QStringList({"Vinylcraft_Pro60", "Vinylcraft", "Vinylcraft_Pro60",
                                            "Vinylcraft_Vinylcraft_Pro60", "VC0001234", kProUri, "1137", "22136"}));
                     EXPECT_EQ(list.CellValueAt(2, 3), u""); // an unsupported device, as stored
                     TestEnv::renderToPng(&host, "device-table");
                     table.PushButtonClose().Press();
                     // Close stores "Cancel" in the table's panel, and SetupPlotter returns the
                     // same text although it was the setup dialog that was opened.
                     EXPECT_EQ(table.DialogReturn, u"Cancel");
                 }};
        EXPECT_EQ(CU::SetupPlotter(nullptr, "detect", ""), u"Cancel");
        EXPECT_TRUE(tableSeen);
        EXPECT_EQ(hosts, QStringList({"CustomDialogs", "CustomDialogs"}));
        EXPECT_TRUE(DialogUtilities::GC.isNull());
        // The host pointer is cleared, but the panel global still holds the table, which is why
        // its type can be checked after the end.
        EXPECT_NE(dynamic_cast<CutterSettings*>(DialogUtilities::CCDialog.get()), nullptr);
    }
}

TEST_F(PlotterSetup, EscapeEndsTheDeviceTableLikeClose) {
    steps = {[](QDialog&) { QTest::mouseClick(&panel(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5)); },
             [](QDialog& d) {
                 QTest::keyClick(&d, Qt::Key_Escape);
                 EXPECT_FALSE(d.isVisible());
                 EXPECT_TRUE(DialogUtilities::GC.isNull());
             }};
    // Escape in the table gives "Cancel", while in the setup dialog it leaves the answer empty.
    // The command treats the two differently: "Cancel" changes nothing, an empty answer loads the
    // current cutter's rules again.
    EXPECT_EQ(CU::SetupPlotter(nullptr, "open", ""), u"Cancel");
    EXPECT_EQ(shown, 2u);
}

// --- The command ---------------------------------------------------------------------------------------------

TEST_F(PlotterSetup, CancelChangesNothing) {
    keepCurrentCutter("Before");
    const auto before = CU::mycutter;
    // A marker value: the rules used in these tests set 2.5, 1.5 or 0, so 99 survives only if none
    // were loaded.
    CU::PostFeed = 99;
    // Each inner list is one run of the command with one step per dialog: Cancel, Select without a
    // row, and Advanced followed by Cancel in the second dialog.
    const std::vector<std::vector<std::function<void(QDialog&)>>> ways = {
        {[](QDialog&) { panel().PushButtonCancel().Press(); }},
        {[](QDialog&) { panel().PushButtonSelect().Press(); }},
        {[](QDialog&) { panel().PushButtonDetect().Press(); },
         [](QDialog&) {
             selectRow("Label Printer");
             panel().PushButtonCancel().Press();
         }},
    };
    for (const auto& way : ways) {
        shown = 0;
        steps = way;
        Module1::SetupPlotterMethod();
        // As many dialogs as steps: no run may skip a dialog or open one more.
        EXPECT_EQ(shown, way.size());
        EXPECT_EQ(CU::mycutter, before);
        EXPECT_EQ(CU::PostFeed, 99); // no rules loaded
    }
    EXPECT_TRUE(lpadminRuns().empty());
}

TEST_F(PlotterSetup, AUsbChoiceLoadsItsRulesAndTouchesNoQueue) {
    bool installedWhileOpen = false;
    steps = {[&](QDialog&) {
        // Sampled from inside the dialog because the flag is only up while the first one is open;
        // by the time the command returns it is down again.
        installedWhileOpen = CU::installed;
        selectRow("Acme_X100");
        panel().PushButtonSelect().Press();
    }};
    Module1::SetupPlotterMethod();
    EXPECT_TRUE(installedWhileOpen);
    EXPECT_FALSE(CU::installed);
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Acme_X100");
    EXPECT_EQ(CU::PostFeed, 2.5);
    EXPECT_EQ(CU::Header, QStringList({"IN;~esc~IN;SP1;"}));
    EXPECT_TRUE(lpadminRuns().empty());
}

TEST_F(PlotterSetup, AdvancedThenAChoiceInTheSecondDialog) {
    // Starts as the opposite of what is expected, so the check also fails if the second step never
    // runs.
    bool installedInSecond = true;
    steps = {[](QDialog&) { panel().PushButtonDetect().Press(); },
             [&](QDialog&) {
                 installedInSecond = CU::installed;
                 selectRow("Label Printer");
                 panel().PushButtonSelect().Press();
             }};
    // Without this marker the expected 0 could be a leftover and would not prove that rules were
    // loaded.
    CU::PostFeed = 99;
    Module1::SetupPlotterMethod();
    EXPECT_EQ(shown, 2u);
    EXPECT_FALSE(installedInSecond);
    ASSERT_TRUE(CU::mycutter);
    EXPECT_EQ(CU::mycutter->DeviceName, u"Label Printer");
    EXPECT_EQ(CU::mycutter->VendorID, 4711);
    // The label printer has no model entry of its own, so the general rules apply: the feed goes
    // from 99 to 0 and the footer is theirs.
    EXPECT_EQ(CU::PostFeed, 0); // the rules for all models
    EXPECT_EQ(CU::Footer, QStringList({"40", "PU~esc~IN;"}));
}

TEST_F(PlotterSetup, ACupsChoiceMakesItsQueueOnceBySelectAndTwiceByDoubleClick) {
    // The full argument vector of one run, in order. The -E stands after -p, where lpadmin takes
    // it as enabling the queue; in front of -p it would ask for encryption instead.
    const QStringList run = {"-p", "Vinylcraft_Vinylcraft_Pro60",    "-v", kProUri,
                             "-o", "printer-error-policy=abort-job", "-E"};
    steps = {[](QDialog&) {
        selectRow("Vinylcraft_Pro60");
        panel().PushButtonSelect().Press();
    }};
    Module1::SetupPlotterMethod();
    EXPECT_EQ(lpadminRuns(), std::vector<QStringList>({run}));
    EXPECT_EQ(CU::PostFeed, 1.5);

    shown = 0;
    size_t runsInDialog = 0;
    steps = {[&](QDialog& d) {
        Listbox& list = panel().ListboxDevices();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 1));
        // The log still holds the run made by Select above, so 2 here means that the double click
        // made the queue once while the dialog was open. The command then makes it again after the
        // dialog, which gives 3 in all.
        runsInDialog = lpadminRuns().size();
        EXPECT_FALSE(d.isVisible());
    }};
    Module1::SetupPlotterMethod();
    EXPECT_EQ(runsInDialog, 2u);
    EXPECT_EQ(lpadminRuns(), std::vector<QStringList>({run, run, run}));
    EXPECT_EQ(CU::mycutter->QueName, u"Vinylcraft_Vinylcraft_Pro60");
}

TEST_F(PlotterSetup, ADoubleClickOnAUsbRowOrBesideTheRowsMakesNoQueue) {
    // A leftover flag must not be enough to make a queue when the double click hits no row.
    CU::CUPS = true; // from an earlier choice
    steps = {[](QDialog&) {
        Listbox& list = panel().ListboxDevices();
        // Five pixels above the lower edge of the list, below its two rows of 29 pixels, so the
        // click lands on empty space.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
    }};
    Module1::SetupPlotterMethod();
    EXPECT_TRUE(lpadminRuns().empty());
    // No cutter was current before, and a double click beside the rows does not create one.
    EXPECT_FALSE(CU::mycutter);

    shown = 0;
    steps = {[](QDialog&) {
        Listbox& list = panel().ListboxDevices();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 0));
    }};
    Module1::SetupPlotterMethod();
    EXPECT_TRUE(lpadminRuns().empty());
    EXPECT_EQ(CU::mycutter->DeviceName, u"Acme_X100");
    // Choosing the USB row clears the flag set at the start, which is also why no queue is made
    // for it.
    EXPECT_FALSE(CU::CUPS);
}

// The window closed without an answer counts as choosing the cutter that is current: its rules are loaded
// again; a queue cutter names no queue to make then.
TEST_F(PlotterSetup, ClosingTheDialogReloadsTheCurrentCuttersRules) {
    // Both kinds of cutter are tried, because the command makes a queue only for a CUPS choice and
    // the empty answer names none.
    for (const bool cups : {false, true}) {
        keepCurrentCutter("Acme_X100");
        CU::CUPS = cups;
        CU::PostFeed = 99;
        shown = 0;
        steps = {[](QDialog& d) { d.close(); }};
        Module1::SetupPlotterMethod();
        EXPECT_EQ(CU::mycutter->DeviceName, u"Acme_X100");
        // The current cutter has only its name here, so the rules are found by name; 99 giving way
        // to 2.5 shows that they were loaded.
        EXPECT_EQ(CU::PostFeed, 2.5) << cups;
        EXPECT_FALSE(CU::installed);
    }
    // Checked once after the loop: the log keeps the runs of both turns, so an empty one covers
    // the CUPS turn too.
    EXPECT_TRUE(lpadminRuns().empty());
}

} // namespace
