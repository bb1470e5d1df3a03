// Sending through CUPS: a real scheduler and a raw queue whose device is a listener in the test, so the
// bytes that would reach the cutter are checked exactly. lp's failures become "Error: " statuses.
#include "support/CupsQueue.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Settings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

std::shared_ptr<Cutter> cupsCutter(const QString& queue) {
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = QStringLiteral("Graphtec CE7000-60");
    c->QueName = queue;
    return c;
}

// The current cutter on a fresh raw queue of the scheduler, whose device is the test's listener.
class CupsSendToQueue : public ::testing::Test {
protected:
    CupsQueue queue;

    void SetUp() override {
        SKIP_WITHOUT_CUPS();
        ASSERT_TRUE(queue.create()) << queue.error().toStdString();
        CU::mycutter = cupsCutter(queue.name());
        CU::CUPS = true;
    }
};

TEST_F(CupsSendToQueue, ShapedJobArrivesByteForByteAndAnswersSent) {
    CU::Header = QStringList{QStringLiteral("IN;~esc~IN;VS10;")};
    CU::Footer = QStringList{QStringLiteral("40"), QStringLiteral("PU~esc~IN;")};
    CU::tlength = 10;
    CU::PostFeed = 2.5;

    const QString answer = CU::Send_onthread(QStringLiteral("IN;PU0,0;PD400,0;PD400,400;PU;"));

    const QString shaped = QStringLiteral("IN;VS10;PU0,0;PD400,0;PD400,400;PU500,0;IN;");
    EXPECT_EQ(answer, QStringLiteral("sent: ") + shaped);
    EXPECT_EQ(CU::response, answer);
    EXPECT_EQ(queue.waitForJob(), (shaped + u'\n').toUtf8());
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(CupsSendToQueue, JobsFollowEachOtherWhole) {
    QString big;
    for (int i = 0; i < 3000; ++i)
        big += QStringLiteral("PD%1,%2;").arg(i).arg(i * 2);
    EXPECT_EQ(CU::Send_onthread(big), QStringLiteral("sent: ") + big);
    EXPECT_EQ(CU::Send_onthread(QStringLiteral("IN;PU;")), QStringLiteral("sent: IN;PU;"));

    EXPECT_EQ(queue.waitForJob(), (big + u'\n').toUtf8());
    EXPECT_EQ(queue.waitForJob(), QByteArray("IN;PU;\n"));
}

TEST_F(CupsSendToQueue, AJobOfMegabytesInManyScriptsReachesTheCutterByteForByteAndItsStatusIsTheWholeJob) {
    // Deeper than lp's input pipe and many pieces long, with text of two and three UTF-8 bytes and pairs of
    // UTF-16 units: what leaves the scheduler for the device is the job's UTF-8 form and a line feed, each time.
    CU::EnableFilters = false;

    QString job = QStringLiteral("IN;");
    for (int i = 0; job.size() < 1'500'000; ++i)
        job += QStringLiteral("PU%1,%2;LBÉtiquette Größe 側窓 \U0001F697;PD%3,0;").arg(i).arg(i % 97).arg(i + 5);
    const QString other = QStringLiteral("IN;LBüber;") + job.sliced(3, 700'000);

    const QString first = CU::Send_onthread(job);
    const QByteArray firstBytes = queue.waitForJob();
    const QString second = CU::Send_onthread(other);
    const QByteArray secondBytes = queue.waitForJob();

    EXPECT_TRUE(firstBytes == (job + u'\n').toUtf8()) << firstBytes.size();
    EXPECT_TRUE(secondBytes == (other + u'\n').toUtf8()) << secondBytes.size();
    EXPECT_TRUE(first == QStringLiteral("sent: ") + job);
    EXPECT_TRUE(second == QStringLiteral("sent: ") + other);
    EXPECT_TRUE(CU::response == second);
    EXPECT_TRUE(testUi().questions.empty());
}

TEST(CupsSend, MissingQueueGivesTheErrorStatusWithLpsWordsAndTheCommandAndIsShown) {
    SKIP_WITHOUT_CUPS();
    CU::mycutter = cupsCutter(QStringLiteral("SorbaneNoSuchQueue"));
    CU::CUPS = true;

    EXPECT_EQ(CU::Send_onthread(QStringLiteral("IN;")), QString());

    const QString lp = Settings::get().lpPath;
    EXPECT_TRUE(CU::response.startsWith(QStringLiteral("Error: 1") + lp + QStringLiteral(": Error - ")))
        << CU::response.toStdString();
    EXPECT_TRUE(CU::response.contains(QStringLiteral("does not exist"))) << CU::response.toStdString();
    EXPECT_TRUE(CU::response.endsWith(QStringLiteral(" for Command: ") + lp + QStringLiteral(" -d SorbaneNoSuchQueue")))
        << CU::response.toStdString();
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, QStringLiteral("There was an error sending to the  Graphtec CE7000-60"));
}

TEST(CupsSend, LpGetsTheQueueAsArgumentsAndTheJobWithALineFeedOnItsInput) {
    // An lp stand-in that records what it was given (no scheduler needed).
    const QString dir = TestEnv::tempDir();
    const QString lp = dir + QStringLiteral("/lp");
    QFile script(lp);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >'%1/args'\ncat >'%1/input'\n").arg(dir).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Settings s = Settings::get();
    s.lpPath = lp;
    Settings::set(s);

    // A queue name with shell metacharacters must arrive as one plain argument.
    Cutter cutter{QString(), QString()};
    cutter.CUPS = true;
    cutter.QueName = QStringLiteral("Q; touch pwned");
    cutter.Send(QStringLiteral("IN;PU0,0;"));

    EXPECT_EQ(cutter.response, QStringLiteral("sent: IN;PU0,0;"));
    QFile args(dir + QStringLiteral("/args")), input(dir + QStringLiteral("/input"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray("-d\nQ; touch pwned\n"));
    EXPECT_EQ(input.readAll(), QByteArray("IN;PU0,0;\n"));
}

TEST(CupsSend, ALongJobReachesLpAsItsUtf8FormWhereverItsCharactersFall) {
    const QString dir = TestEnv::tempDir();
    const QString lp = TestEnv::writeScript(QStringLiteral("lp"), QStringLiteral("cat >'%1/input'\n").arg(dir));
    Settings s = Settings::get();
    s.lpPath = lp;
    Settings::set(s);

    // The job goes to lp in pieces: characters of two UTF-16 units and lone halves of them sit on and around
    // every place a piece could end, and at the very end.
    const QChar high = QChar(0xD83D), low = QChar(0xDE00); // U+1F600 as a pair
    QString job;
    for (int i = 0; job.size() < 600000; ++i) {
        job += QStringLiteral("PD%1,%2;").arg(i).arg(i % 97);
        if (i % 3 == 0)
            job += QString(high) + low;
        if (i % 7 == 0)
            job += QStringLiteral("é");
        if (i % 11 == 0)
            job += high; // alone
        if (i % 13 == 0)
            job += low; // alone
    }
    // A pair across every multiple of 64 Ki units, or across the unit after it (where the places are once a piece
    // has been lengthened by one to keep a pair whole).
    for (qsizetype at = 65536; at + 1 < job.size(); at += 65536) {
        const qsizetype from = (at / 65536) % 2 ? at - 1 : at;
        job[from] = high;
        job[from + 1] = low;
    }
    job[262143] = high;
    job[262144] = u'x'; // a lone high half just before a place a piece could end
    job += high;        // and one at the end

    Cutter cutter{QString(), QString()};
    cutter.CUPS = true;
    cutter.QueName = QStringLiteral("Q");
    cutter.Send(job);

    EXPECT_EQ(cutter.response, QStringLiteral("sent: ") + job);
    QFile input(dir + QStringLiteral("/input"));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const QByteArray got = input.readAll();
    EXPECT_EQ(got.size(), (job + u'\n').toUtf8().size());
    EXPECT_TRUE(got == (job + u'\n').toUtf8());
}

TEST(CupsSend, LpThatCannotBeStartedGivesAnErrorStatus) {
    Settings s = Settings::get();
    s.lpPath = TestEnv::tempDir() + QStringLiteral("/no-such-lp");
    Settings::set(s);
    Cutter cutter{QString(), QString()};
    cutter.CUPS = true;
    cutter.QueName = QStringLiteral("Q");
    cutter.response = QStringLiteral("sent: earlier");

    cutter.Send(QStringLiteral("IN;"));

    EXPECT_TRUE(cutter.response.startsWith(QStringLiteral("Error: -1"))) << cutter.response.toStdString();
    EXPECT_TRUE(cutter.response.endsWith(QStringLiteral(" for Command: ") + s.lpPath + QStringLiteral(" -d Q")));
}

} // namespace
