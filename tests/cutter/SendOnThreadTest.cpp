// The send entry: what the caller gets back, what the user sees, and what reaches the cutter.
#include "support/FakeCutterTransport.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Exceptions.h"
#include "platform/Settings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace CU = CutterUtilities;

namespace {

const QString kJob = QStringLiteral("IN;PU0,0;PD400,0;PU;\n");

class SendOnThread : public ::testing::Test {
protected:
    // Initialized while the fixture is constructed, so the fake is in place before SetUp runs.
    std::shared_ptr<FakeUsbCutter> device = installFakeUsbCutter();

    void SetUp() override {
        useFakeUsbCutter();
        // A new semaphore for each test keeps a slot left taken by one test from blocking the
        // next.
        Module1::SendAccess = std::make_shared<QSemaphore>(1);
    }

    // An lp stand-in that prints one line and exits with the given code.
    QString fakeLp(int exitCode, const QString& line) {
        const QString path = TestEnv::tempDir() + QStringLiteral("/lp");
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions that return
        // void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script drains its input before it answers, so the sender can write the whole job.
        // The line lands between single quotes and the arg calls are chained, so it must contain
        // neither a single quote nor a place marker such as %2.
        f.write(QStringLiteral("#!/bin/sh\ncat >/dev/null\necho '%1'\nexit %2\n").arg(line).arg(exitCode).toUtf8());
        // Closing flushes the script and drops the write handle; Linux refuses to run a file that
        // is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Settings s = Settings::get();
        s.lpPath = path;
        Settings::set(s);
        return path;
    }
};

TEST_F(SendOnThread, OnePieceUsbSendAnswersSentWithTheWholeTextUntrimmed) {
    const QString answer = CU::Send_onthread(kJob);

    EXPECT_EQ(answer, QStringLiteral("sent: ") + kJob);
    EXPECT_EQ(CU::response, answer);
    // kJob ends in a newline, which shows the difference: the device gets the trimmed text, while
    // the answer above keeps the newline.
    EXPECT_EQ(device->payloads(), std::vector<QByteArray>{kJob.trimmed().toUtf8()});
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(testUi().questions.empty());
    // One free slot means the send gave back what it took.
    EXPECT_EQ(Module1::SendAccess->available(), 1);
}

TEST_F(SendOnThread, JobIsShapedBeforeItIsSentUnlessFiltersAreOff) {
    // The header holds IN; twice and the job once more. The shaped text keeps a single IN;, loses
    // the ~esc~ mark and still ends in the job's newline.
    CU::Header = QStringList{QStringLiteral("IN;~esc~IN;XY1;")};
    const QString shaped = QStringLiteral("IN;XY1;PU0,0;PD400,0;PU;\n");

    EXPECT_EQ(CU::Send_onthread(kJob), QStringLiteral("sent: ") + shaped);
    EXPECT_EQ(CU::pltData, shaped);

    // Header stays set here, so the unchanged job shows that this switch alone turns the shaping
    // off.
    CU::EnableFilters = false;
    EXPECT_EQ(CU::Send_onthread(kJob), QStringLiteral("sent: ") + kJob);
    EXPECT_EQ(CU::pltData, kJob);
    EXPECT_EQ(device->payloads(), (std::vector<QByteArray>{shaped.trimmed().toUtf8(), kJob.trimmed().toUtf8()}));
}

TEST_F(SendOnThread, WithoutACutterItSaysNoPlotterSelectedAndSendsNothing) {
    CU::mycutter.reset();
    // An old status is planted so that the empty response below proves the send cleared it.
    CU::response = QStringLiteral("sent: old");

    EXPECT_EQ(CU::Send_onthread(kJob), QString());

    EXPECT_EQ(testUi().messages, QStringList{QStringLiteral("No Plotter Selected!")});
    EXPECT_EQ(device->connects, 0);
    EXPECT_TRUE(CU::response.isEmpty());
    EXPECT_EQ(Module1::SendAccess->available(), 1);
}

TEST_F(SendOnThread, UsbFailuresShowTheErrorDialogNamingTheCutter) {
    struct Case {
        const char* name;
        bool present;
        int failWriteAt;
        QString status;
    };
    // The unplugged case ends at the connect, before any write. In the other case the device
    // connects and write 0, the first one, fails.
    const Case cases[] = {
        {"unplugged", false, -1, QStringLiteral("Failed to connect: -4")},
        {"write fails", true, 0, QStringLiteral("Failed to write: -7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one recording UI, so without this the second case would count two
        // questions.
        testUi().questions.clear();
        device->present = c.present;
        device->failWriteAt = c.failWriteAt;

        EXPECT_EQ(CU::Send_onthread(kJob), QString());

        // The caller only gets an empty string; the reason for the failure is kept in
        // CU::response.
        EXPECT_EQ(CU::response, c.status);
        ASSERT_EQ(testUi().questions.size(), 1u);
        EXPECT_EQ(testUi().questions[0].message,
                  QStringLiteral("There was an error sending to the  Graphtec CE7000-60"));
        EXPECT_EQ(testUi().questions[0].icon, Ui::Question::Icon::Caution);
        EXPECT_EQ(Module1::SendAccess->available(), 1);
    }
}

TEST_F(SendOnThread, FailedLpAnswersEmptyShowsTheErrorDialogAndKeepsTheErrorStatus) {
    const QString lp = fakeLp(1, QStringLiteral("lp: no such queue"));
    CU::CUPS = true;
    CU::mycutter->QueName = QStringLiteral("Graphtec_CE7000");

    EXPECT_EQ(CU::Send_onthread(kJob), QString());

    // The status joins the exit code 1 directly to the output of lp, newline included, and then
    // adds the command line that was run.
    EXPECT_EQ(CU::response,
              QStringLiteral("Error: 1lp: no such queue\n for Command: ") + lp + QStringLiteral(" -d Graphtec_CE7000"));
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, QStringLiteral("There was an error sending to the  Graphtec CE7000-60"));
    EXPECT_TRUE(testUi().messages.isEmpty());
    // The test set only CU::CUPS, so the send must have carried the choice over to the cutter.
    EXPECT_TRUE(CU::mycutter->CUPS);
    EXPECT_EQ(device->connects, 0);
}

TEST_F(SendOnThread, EachCupsSendAnswersItsOwnJobAndEarlierAnswersStayAsTheyWere) {
    fakeLp(0, QStringLiteral("request id is Q-1"));
    CU::CUPS = true;
    CU::mycutter->QueName = QStringLiteral("Q");
    // Statuses of whole jobs reuse their storage from send to send; an answer still held must not change.
    const QString first = CU::Send_onthread(QStringLiteral("IN;PU1,1;"));
    // The lengths go up and down (9, 5000, 9, 3 and 3000 characters), so storage reused for a
    // longer or shorter status would damage an answer still held.
    const QString second = CU::Send_onthread(QString(5000, u'A'));
    const QString third = CU::Send_onthread(QStringLiteral("IN;PU3,3;"));
    const QString fourth = CU::Send_onthread(QStringLiteral("IN;"));
    const QString fifth = CU::Send_onthread(QString(3000, u'B'));
    // The answers are compared only after all five sends, when a later send has had its chance to
    // overwrite an earlier text.
    EXPECT_EQ(first, QStringLiteral("sent: IN;PU1,1;"));
    EXPECT_EQ(second, QStringLiteral("sent: ") + QString(5000, u'A'));
    EXPECT_EQ(third, QStringLiteral("sent: IN;PU3,3;"));
    EXPECT_EQ(fourth, QStringLiteral("sent: IN;"));
    EXPECT_EQ(fifth, QStringLiteral("sent: ") + QString(3000, u'B'));
    EXPECT_EQ(CU::response, fifth);
    EXPECT_EQ(CU::mycutter->response, fifth);
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(SendOnThread, LpThatEndsWellWithoutReadingItsInputStillGetsTheWholeJobInTheStatus) {
    // The status is written while lp is fed; an lp that stops reading early must not leave it short.
    const QString lp = TestEnv::tempDir() + QStringLiteral("/lp");
    QFile f(lp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This lp takes 100 bytes and exits with 0, so the rest of the job meets a closed pipe
    // although the command succeeded.
    f.write("#!/bin/sh\nhead -c 100 >/dev/null\necho 'request id is Q-2'\nexit 0\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Settings s = Settings::get();
    s.lpPath = lp;
    Settings::set(s);
    CU::CUPS = true;
    // With shaping off the status can be compared with the raw job.
    CU::EnableFilters = false;
    CU::mycutter->QueName = QStringLiteral("Q");
    QString job;
    // At 600000 characters or more the job is far larger than a default Linux pipe buffer, so it
    // cannot be written in full before lp stops reading. For i = 100 the piece is PU100,3;PD105,0;
    // since 100 % 97 is 3.
    for (int i = 0; job.size() < 600000; ++i)
        job += QStringLiteral("PU%1,%2;PD%3,0;").arg(i).arg(i % 97).arg(i + 5);
    const QString first = CU::Send_onthread(job);
    const QString second = CU::Send_onthread(job.left(200000));
    const QString third = CU::Send_onthread(job);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of this size.
    EXPECT_TRUE(first == QStringLiteral("sent: ") + job);
    EXPECT_TRUE(second == QStringLiteral("sent: ") + job.left(200000));
    EXPECT_TRUE(third == QStringLiteral("sent: ") + job);
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(SendOnThread, LpThatDoesNotEndInTimeIsAFailedSendAndIsShown) {
    // exec puts sleep in the place of the shell, so ending the lp process leaves no child behind
    // that holds its output open.
    const QString lp = TestEnv::writeScript(QStringLiteral("lp"), QStringLiteral("cat >/dev/null\nexec sleep 30\n"));
    Settings s = Settings::get();
    s.lpPath = lp;
    Settings::set(s);
    // 300 ms against a sleep of 30 s makes the timeout certain while the test stays short.
    CU::LpTimeout = std::chrono::milliseconds(300);
    CU::CUPS = true;
    CU::mycutter->QueName = QStringLiteral("Graphtec_CE7000");

    EXPECT_EQ(CU::Send_onthread(kJob), QString());

    // A timed-out lp has no exit code of its own, so -1 stands in that position. Text between it
    // and the command is not compared.
    EXPECT_TRUE(CU::response.startsWith(QStringLiteral("Error: -1"))) << CU::response.toStdString();
    EXPECT_TRUE(CU::response.endsWith(QStringLiteral(" for Command: ") + lp + QStringLiteral(" -d Graphtec_CE7000")));
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, QStringLiteral("There was an error sending to the  Graphtec CE7000-60"));
    EXPECT_EQ(Module1::SendAccess->available(), 1);
}

TEST_F(SendOnThread, ShapingErrorIsToldOnceAndNothingIsSent) {
    // The shaping step rejects this entry, so the send ends before a connection is opened.
    CU::Filter = QStringList{QStringLiteral("PD")};
    EXPECT_EQ(CU::Send_onthread(kJob), QString());
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith(QStringLiteral("The job was not sent to the plotter: ")));
    EXPECT_EQ(device->connects, 0);
    // Unlike a failed transfer, a shaping error leaves no error status behind; the message is the
    // only trace.
    EXPECT_TRUE(CU::response.isEmpty());
    EXPECT_EQ(Module1::SendAccess->available(), 1);
}

TEST_F(SendOnThread, AnErrorOnTheSendThreadBecomesAnErrorStatusAndIsLogged) {
    // Thrown from inside the write, so the exception starts on the send thread and must be caught
    // there to reach the caller as a status.
    device->onWrite = [](int, const QByteArray&) { throw std::runtime_error("transport exploded"); };
    CU::mycutter->response = QStringLiteral("sent: earlier");

    EXPECT_EQ(CU::Send_onthread(kJob), QString());

    EXPECT_EQ(CU::response, QStringLiteral("Error: transport exploded"));
    // The cutter keeps its earlier status; only CU::response takes the error.
    EXPECT_EQ(CU::mycutter->response, QStringLiteral("sent: earlier"));
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, QStringLiteral("There was an error sending to the  Graphtec CE7000-60"));
    ASSERT_EQ(testUi().logLines.size(), 1);
    EXPECT_TRUE(testUi().logLines[0].endsWith(QStringLiteral("Send to Graphtec CE7000-60 failed: transport exploded")));
    EXPECT_EQ(Module1::SendAccess->available(), 1);
    // The connection was open when the write threw, so it must be closed on the error path too.
    EXPECT_EQ(device->openConnections, 0);
}

TEST_F(SendOnThread, TimersAndClosesDuringTheSendTakeEffectAfterIt) {
    // The cutter takes its time: the first write waits until the main thread lets it go on.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool release = false;
    device->onWrite = [&](int, const QByteArray&) {
        std::unique_lock lock(gateMutex);
        // The 30 s limit lets a broken send fail the test instead of hanging it.
        gate.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    };
    QStringList log;
    Window w;
    auto* timer = new Timer;
    w.AddControl("TimerDaily", timer);
    timer->Action = [&](Timer& t) {
        log << "timer";
        // Stopping itself after the first run keeps the log at a single "timer" entry.
        t.setRunMode(0);
    };
    timer->setPeriod(5);
    timer->setRunMode(2);
    // The window must be shown first, because windowHandle() is null until the native window
    // exists.
    w.show();
    // Due after the timer: once the close has been asked for, the cutter goes on.
    QTimer::singleShot(30, &w, [&] {
        // This runs on the main thread while Send_onthread is waiting, so the gate opens early
        // only if that wait keeps processing events.
        w.windowHandle()->close();
        std::lock_guard lock(gateMutex);
        release = true;
        gate.notify_all();
    });

    log << CU::Send_onthread(kJob).left(5);
    log << (w.isVisible() ? "open after the send" : "closed during the send");
    // The timer run and the close held back during the send are delivered here.
    QCoreApplication::processEvents();

    // The timer was due after 5 ms and the close asked for after 30 ms, yet both show only after
    // the send has returned.
    EXPECT_EQ(log, QStringList({"sent:", "open after the send", "timer"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(SendOnThread, MissingSendLockIsCreatedWithOneSlot) {
    // Undoes the fixture's setup, so the send itself has to create the semaphore.
    Module1::SendAccess.reset();
    EXPECT_EQ(CU::Send_onthread(kJob), QStringLiteral("sent: ") + kJob);
    ASSERT_NE(Module1::SendAccess, nullptr);
    EXPECT_EQ(Module1::SendAccess->available(), 1);
}

} // namespace
