// The private scheduler's round trip: bytes given to lp come out of the queue's device exactly.
#include "support/CupsQueue.h"

#include "platform/Process.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

namespace {

// Hands each job to lp and waits for its bytes before the next one is sent, so a mismatch belongs
// to a single job. The second case takes CUPS_SERVER away and expects creation to be refused with
// a reason.
TEST(CupsQueue, LpDeliversTheExactBytesToTheQueueDevice) {
    SKIP_WITHOUT_CUPS();
    CupsQueue queue;
    ASSERT_TRUE(queue.create()) << queue.error().toStdString();

    QByteArray first("IN;PU0,0;PD400,0;PU;\n");
    QByteArray second("IN;SP1;\x1b.@;PU0,0;PD0,1016;PU;");
    // Each byte value once, NUL and newline included, so a text conversion or a cut at NUL on the
    // way would show.
    for (int i = 0; i < 256; ++i)
        second.append(static_cast<char>(i));
    for (const QByteArray& bytes : {first, second}) {
        const ProcessResult r = runProcess(Settings::get().lpPath, {QStringLiteral("-d"), queue.name()}, bytes);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.errorText.toStdString();
        EXPECT_EQ(queue.waitForJob(), bytes);
    }
    EXPECT_EQ(queue.jobs().size(), 2u);
}

TEST(CupsQueue, SkipsWithAReasonWithoutAScheduler) {
    const QByteArray saved = qgetenv("CUPS_SERVER");
    qunsetenv("CUPS_SERVER");
    QString why;
    EXPECT_FALSE(CupsQueue::available(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("scripts/test")));
    CupsQueue queue;
    EXPECT_FALSE(queue.create());
    // An empty value is not put back: the variable then stays unset.
    if (!saved.isEmpty())
        qputenv("CUPS_SERVER", saved);
}

} // namespace
