// The calibration window: its form, the width list, one window at a time, Cut and Done.
#include "support/DbRows.h"
#include "support/EventLoop.h"
#include "support/FakeCutterTransport.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "data/App.h"
#include "data/Module1.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/WindowCalibration.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/PopupMenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace CU = CutterUtilities;

namespace {

const QString kSquare = QStringLiteral("IN;PU0,0;PD2032,0,2032,2032,0,2032,0,0;PU;");

QStringList rowsOf(const PopupMenu& p) {
    QStringList out;
    for (int i = 0; i < p.RowCount(); ++i)
        out << p.RowValueAt(i);
    return out;
}

using EventLoop::settle;

class CalibrationWindow : public ::testing::Test {
protected:
    // Installed while the fixture is constructed, so before SetUp. Each test gets a fixture of its
    // own, and with it a new fake whose payloads and connection count belong to that test.
    std::shared_ptr<FakeUsbCutter> usb = installFakeUsbCutter();

    // The widths are stored out of order, so a list that comes out sorted was sorted by the
    // program. Messages are cleared last, so nothing reported during the preparation counts in a
    // test.
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        // A single permit lets one holder in at a time. The semaphore is made anew so that a
        // permit still held from an earlier test cannot block this one.
        Module1::SendAccess = std::make_shared<QSemaphore>(1);
        CU::EnableFilters = false;
        setWidths({"48", "24", "60", "36"});
        testUi().messages.clear();
    }
    // Replaces the whole table rather than adding to it, and opens the connection first, so it
    // also works while a window is already showing older rows.
    static void setWidths(const QStringList& widths) {
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL(QStringLiteral("DELETE FROM Calibration"));
        for (const QString& w : widths) {
            // Each width's own pattern: a line as long as the width.
            const QString job = QStringLiteral("IN;PU0,0;PD%1,0;PU;").arg(w.toInt() * 1016);
            App::db->ExecuteSQL(QStringLiteral("INSERT INTO Calibration (Width, Length, CodeBuffer) VALUES (?, 3, ?)"),
                                {w, QString::fromLatin1(job.toUtf8().toBase64())});
        }
    }
    static PushButton& button(WindowCalibration& w, const char* name) {
        return w.ControlNamed<PushButton>(QString::fromLatin1(name));
    }
};

TEST_F(CalibrationWindow, BuiltFromItsForm) {
    WindowCalibration* w = WindowCalibration::instance();
    w->Show();
    EXPECT_EQ(w->Title(), "Calibration");
    EXPECT_EQ(w->Width(), 250);
    EXPECT_EQ(w->Height(), 130);
    EXPECT_EQ(w->Type(), 8);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_NE(w->MenuBar(), nullptr);
    EXPECT_EQ(w->MenuBar()->actions().size(), MainMenuBar::instance().menuNames().size()) << "the shared menu bar";

    const struct {
        const char* name;
        QRect place;
    } places[] = {{"PopupMenuWidth", {102, 32, 100, 20}},
                  {"Label1", {30, 33, 60, 20}},
                  {"PushButtonCut", {150, 90, 80, 20}},
                  {"PushButtonCancel", {58, 90, 80, 20}}};
    // Stops the test on a wrong count, since the loop below indexes both lists up to 4.
    ASSERT_EQ(w->Controls().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w->Controls()[i]->Name(), places[i].name) << "created in the form's order";
        EXPECT_EQ(w->Controls()[i]->Bounds(), places[i].place) << places[i].name;
    }
    EXPECT_EQ(w->ControlNamed<Label>("Label1").Text(), "Width");
    EXPECT_EQ(w->ControlNamed<Label>("Label1").TextAlignment(), 3);
    EXPECT_EQ(button(*w, "PushButtonCut").Caption(), "Cut");
    EXPECT_TRUE(button(*w, "PushButtonCut").Default());
    EXPECT_EQ(button(*w, "PushButtonCancel").Caption(), "Done");
    EXPECT_TRUE(button(*w, "PushButtonCancel").Cancel());
    EXPECT_EQ(w->PopupMenuWidth().nextInFocusChain(), &w->ControlNamed<Label>("Label1"))
        << "tab order: popup, label, Cut, Done";

    settle();
    TestEnv::renderToPng(w, QStringLiteral("WindowCalibration"));
}

TEST_F(CalibrationWindow, ListsTheStoredWidthsByValueAndShowsTheFirst) {
    // Sorted as text, "9" would come after "60"; sorted by value it comes first. The width 24 is
    // stored twice and listed twice, so duplicates are kept.
    setWidths({"48", "24", "9", "60", "36", "24"});
    WindowCalibration* w = WindowCalibration::instance();
    EXPECT_EQ(rowsOf(w->PopupMenuWidth()), QStringList({"9", "24", "24", "36", "48", "60"}));
    EXPECT_EQ(w->PopupMenuWidth().SelectedRowValue(), "9");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(CalibrationWindow, OneWindowKeepsItsChoiceUntilDoneThenANewOneReadsTheTableAgain) {
    WindowCalibration* w = WindowCalibration::instance();
    w->Show();
    // The rows are 24, 36, 48 and 60 after sorting, so index 2 is 48, although 48 was stored
    // first.
    w->PopupMenuWidth().setSelectedRowIndex(2);
    setWidths({"15"}); // not seen by the open window

    WindowCalibration::instance()->Show();
    EXPECT_EQ(WindowCalibration::instance(), w);
    EXPECT_EQ(w->PopupMenuWidth().SelectedRowValue(), "48");
    EXPECT_EQ(rowsOf(w->PopupMenuWidth()), QStringList({"24", "36", "48", "60"}));

    QList<int> changes;
    // Attached only now, so the earlier selection is not recorded. The one entry expected is -1,
    // the index for no selection.
    w->PopupMenuWidth().Change = [&](PopupMenu& p) { changes << p.SelectedRowIndex(); };
    button(*w, "PushButtonCancel").Press();
    EXPECT_EQ(changes, QList<int>{-1}) << "the choice is cleared before the window goes";
    settle();
    EXPECT_FALSE(WindowCalibration::exists());

    // The old window is gone after settle(), so instance() builds another, which reads the single
    // row stored meanwhile.
    EXPECT_EQ(rowsOf(WindowCalibration::instance()->PopupMenuWidth()), QStringList{"15"});
}

TEST_F(CalibrationWindow, TheCloseButtonAndEscapeEndTheWindowAsDoneDoes) {
    WindowCalibration::instance()->Show();
    WindowCalibration::instance()->close();
    settle();
    EXPECT_FALSE(WindowCalibration::exists());

    WindowCalibration* w = WindowCalibration::instance();
    w->Show();
    // The key goes to the popup, not to the Done button, so this shows that Escape ends the window
    // from wherever the focus is among those two.
    QTest::keyClick(&w->PopupMenuWidth(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(WindowCalibration::exists());
}

TEST_F(CalibrationWindow, CutSendsTheChosenWidthsPattern) {
    useFakeUsbCutter();
    WindowCalibration* w = WindowCalibration::instance();
    w->Show();
    // Index 1 of the sorted list is 36, whose pattern ends at 36 * 1016 = 36576. The payload is
    // compared in plain form, so the stored base64 must have been decoded before sending.
    w->PopupMenuWidth().setSelectedRowIndex(1);

    button(*w, "PushButtonCut").Press();

    EXPECT_EQ(usb->payloads(), std::vector<QByteArray>{"IN;PU0,0;PD36576,0;PU;"});
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'|').toStdString();
    EXPECT_TRUE(w->isVisible()) << "the window stays for the next cut";
    EXPECT_EQ(w->PopupMenuWidth().SelectedRowValue(), "36");
}

TEST_F(CalibrationWindow, ClosedWhileItsCutIsSentItClosesOnceTheSendHasEnded) {
    useFakeUsbCutter();
    // The cutter takes the job only once the window has been asked to close.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool closeAsked = false;
    // The wait gives the mutex up while it sleeps, so the timer below can take it and set the
    // flag. Testing the flag also covers a close that comes before the write starts, when the
    // notification would be missed. After 30 seconds the write goes on regardless, so a failed run
    // ends instead of hanging.
    usb->onWrite = [&](int, const QByteArray&) {
        std::unique_lock lock(gateMutex);
        gate.wait_for(lock, std::chrono::seconds(30), [&] { return closeAsked; });
    };
    WindowCalibration* w = WindowCalibration::instance();
    w->Show();
    // Queued before the button is pressed, and run by the events that are handled while Press()
    // waits for the send. The close is asked first and the flag set after it, so the write cannot
    // go on before the window has had the request.
    QTimer::singleShot(0, [&] {
        WindowCalibration::instance()->close();
        std::lock_guard lock(gateMutex);
        closeAsked = true;
        gate.notify_all();
    });

    button(*w, "PushButtonCut").Press();

    EXPECT_TRUE(closeAsked) << "the close came while the cutter was busy";
    EXPECT_EQ(usb->payloads().size(), 1u);
    EXPECT_TRUE(WindowCalibration::exists()) << "the window outlives the handler that waited";
    settle();
    EXPECT_FALSE(WindowCalibration::exists());
}

TEST_F(CalibrationWindow, CutWithoutAChosenWidthDoesNothing) {
    useFakeUsbCutter();
    WindowCalibration* w = WindowCalibration::instance();
    // Clears the first row, which the window selects when it is built.
    w->PopupMenuWidth().setSelectedRowIndex(-1);
    // Were the table read, its loss would be reported.
    App::db.reset();
    ASSERT_TRUE(QFile::remove(QDir(App::AppDataFolderCheck()).filePath(App::dn())));

    button(*w, "PushButtonCut").Press();

    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'|').toStdString();
    // No connection was tried, so the press ended before reaching the cutter.
    EXPECT_EQ(usb->connects, 0);
}

TEST_F(CalibrationWindow, AnUnreachableDatabaseIsReportedAndTheWindowStillOpensAndCloses) {
    // Here the database goes before the window is built, so it is the filling of the width list
    // that meets the failure.
    App::db.reset();
    ASSERT_TRUE(QFile::remove(QDir(App::AppDataFolderCheck()).filePath(App::dn())));

    WindowCalibration* w = WindowCalibration::instance();
    w->Show();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->PopupMenuWidth().RowCount(), 0);
    // Must hold before last() is called, which needs a list that is not empty.
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.last(), "Databae Error:  Could not connect to Database");

    button(*w, "PushButtonCancel").Press();
    settle();
    EXPECT_FALSE(WindowCalibration::exists());
}

} // namespace
