// The cut list's cuts as logic, over a list held in memory: the run through the whole list (its questions, the
// rows it passes over, where it stops) and the cut of one row, against the stand-in Data API and an lp that
// keeps each job it is given. The queue is changed from inside the run's waits, as nested event loops allow.
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutQueue.h"
#include "data/Module1.h"
#include "fakeservice/routes/DataApi.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "service/HTTP.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using Cutting::QueuedTemplate;
using Cutting::QueueRunEnd;
using Key = Cutting::CutQueueView::Key;

namespace {

// The two template names double as expected values: sentTemplates() maps a job's plotter data back
// to one of them, and recorded() reads the same names out of the stored cut records.
const QString kWindshield = QStringLiteral("FF150_T_Windshield");
const QString kSlider = QStringLiteral("FF150_T_RearSlider");

// A cut list in memory, recording what the run asked of the window.
class MemoryQueue final : public Cutting::CutQueueView {
public:
    // The key stands apart from the values, so a run that holds keys can ask for a row again after
    // other rows have gone; a position in the list would shift.
    struct Row {
        Key key;
        QueuedTemplate values;
    };
    // The order here is the list's order: rowKeys() and flags() both walk it from front to back.
    std::vector<Row> rows;
    // One log for the calls the run makes on the view, so a test can compare their order as a
    // whole, for example that a row was shown but no "confirmed" followed.
    QStringList events;
    // The scale values of the window as a whole, separate from the scaleX and scaleY that each row
    // carries. Both are empty unless a test sets them.
    QString popupX, popupY;
    std::function<void()> onConfirmed; // runs where the window would repaint its footer

    // Returns the new row's key. Keys count up from 1 and are not reused after a removal, so the
    // key of a removed row finds nothing instead of some later row. scaleY comes before scaleX in
    // the parameters as in the braces below, which fill QueuedTemplate by position.
    Key add(const QString& path, const QString& description, const QString& length, const QString& flag = "0",
            const QString& scaleY = {}, const QString& scaleX = {}) {
        rows.push_back({++last_, {path, length, QStringLiteral("6.0"), description, flag, scaleY, scaleX}});
        return last_;
    }
    // A key that is no longer in the list removes nothing, so a callback may remove the same row
    // twice.
    void remove(Key key) {
        std::erase_if(rows, [key](const Row& r) { return r.key == key; });
    }
    // The cut flags of the rows still present, in list order. The length of the result therefore
    // also tells how many rows are left.
    QStringList flags() const {
        QStringList out;
        for (const Row& r : rows)
            out << r.values.cutFlag;
        return out;
    }

    // Hands out a copy: rows removed or added afterwards do not change a key list the caller
    // already holds.
    QList<Key> rowKeys() override {
        QList<Key> keys;
        for (const Row& r : rows)
            keys << r.key;
        return keys;
    }
    // An empty optional is how the caller learns that a row went away since it took the keys.
    std::optional<QueuedTemplate> row(Key key) override {
        for (const Row& r : rows)
            if (r.key == key)
                return r.values;
        return std::nullopt;
    }
    // Marking a row that has been removed changes nothing and reports nothing.
    void setCutFlag(Key key, bool cut) override {
        for (Row& r : rows)
            if (r.key == key)
                r.values.cutFlag = cut ? "1" : "0";
    }
    // The key counter is left alone, so rows added after a clear still get fresh keys.
    void removeAllRows() override { rows.clear(); }
    void runStarting(const QString& description) override { events << "start " + description; }
    void showRow(Key key) override { events << "show " + row(key).value_or(QueuedTemplate()).description; }
    // The event is logged before the callback runs, so whatever the callback sets off appears
    // after "confirmed" in the log.
    void rowConfirmed() override {
        events << "confirmed";
        if (onConfirmed)
            onConfirmed();
    }
    void runFinished() override { events << "finished"; }
    // The double space is deliberate test data: the confirmation's message is compared with this
    // text character for character.
    QString vehicle() override { return QStringLiteral("Ford  F-150 SuperCrew 2019"); }
    QString scaleX() override { return popupX; }
    QString scaleY() override { return popupY; }

private:
    Key last_ = 0;
};

// Records like the test's seam, and lets a test act inside a question, as the user's world can while a
// question waits.
class ActingUi final : public Ui::Seam {
public:
    // Called with the zero-based number of the question being asked, once its answer is settled
    // but before the run receives it.
    std::function<void(int question)> during;
    // The count is read before the question is passed on, so n is the index the question gets in
    // testUi().questions. The answer is taken before the callback, so nothing the callback does
    // can change it; what can change is the list the run returns to.
    Ui::Answer ask(const Ui::Question& q) override {
        const int n = static_cast<int>(testUi().questions.size());
        const Ui::Answer a = testUi().ask(q);
        if (during)
            during(n);
        return a;
    }
    void messageBox(const QString& text) override { testUi().messageBox(text); }
    int runModal(QDialog& d) override { return testUi().runModal(d); }
    void debugLog(const QString& line) override { testUi().debugLog(line); }
};

class CutQueue : public FakeServiceFixture {
protected:
    // Holds nothing but job files, because the script numbers a job by counting what is here. The
    // "fail-N" markers lie one level up for that reason.
    QString jobs = TestEnv::tempDir() + QStringLiteral("/jobs");
    MemoryQueue queue;
    ActingUi ui;

    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        Module1::Advanced = 1;
        Module1::setting = QStringLiteral("Advanced");
        Module1::currentValue = {"Tint", "2019", "Ford", "FF150", "", ""};
        // The directory must exist before the first job: the script lists it and writes into it
        // without creating it.
        QDir().mkpath(jobs);
        // Keeps each job in a numbered file; refuses the job whose number has a "fail-N" file.
        const QString lp =
            TestEnv::writeScript("lp", QStringLiteral("n=$(( $(ls '%1' | wc -l) + 1 ))\n"
                                                      "if [ -e '%1/../fail-'$n ]; then echo 'lp: printer on fire' >&2; "
                                                      "touch '%1/../fail-done-'$n; rm '%1/../fail-'$n; exit 1; fi\n"
                                                      "cat >'%1/'$n\n")
                                           .arg(jobs));
        // The settings are read, changed in one field and put back, so the other settings keep
        // their values.
        Settings s = Settings::get();
        s.lpPath = lp;
        Settings::set(s);
        auto c = std::make_shared<Cutter>(QString(), QString());
        c->DeviceName = QStringLiteral("Test Cutter");
        c->QueName = QStringLiteral("TestQueue");
        CU::mycutter = c;
        CU::CUPS = true;
        // With header and footer empty a job starts with the template's own "IN;", which the
        // checks on the start of a job rely on.
        CU::Header.clear();
        CU::Footer.clear();
        // Puts the acting interface in place of the current one. It passes questions and messages
        // on to testUi(), so tests still script answers and read results there.
        Seams::active().ui = &ui;
    }

    // Opening for writing creates the empty marker, and the temporary QFile closes it again. A
    // marker works once: the script deletes it when it refuses the job, and a refused job leaves
    // no file, so the next attempt gets the same number and goes through. With failJob(2), job 1
    // is kept, the second attempt is refused and the third is kept as 2.
    void failJob(int n) { QFile(jobs + QStringLiteral("/../fail-%1").arg(n)).open(QIODevice::WriteOnly); }

    // The jobs lp was given, in order: which template each one was, by its plotter data.
    QStringList sentTemplates() {
        // Reads files 1, 2, 3 and so on until one is missing. That finds the whole sequence
        // because the script numbers without gaps.
        QStringList out;
        for (int n = 1;; ++n) {
            QFile f(jobs + u'/' + QString::number(n));
            if (!f.open(QIODevice::ReadOnly))
                return out;
            const QByteArray job = f.readAll();
            // Each template is known by a move found in its data, looked for anywhere in the job
            // since a scale prefix may stand in front. An unknown job comes back as "?" and its
            // full text, so a failed comparison shows what was sent.
            out << (job.contains("PD58928,0;") ? kWindshield : job.contains("PU51308,0;") ? kSlider : "?" + job);
        }
    }
    // A missing job gives an empty array, which fails a comparison of its start without stopping
    // the test.
    QByteArray job(int n) {
        QFile f(jobs + u'/' + QString::number(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The templates whose cut records the service stored, in order.
    QStringList recorded() {
        // This list and sentTemplates() can differ: a cut whose send fails is recorded all the
        // same, and so is one whose template cannot be fetched.
        QStringList out;
        for (const auto& r : service().state<FakeService::DataApiState>().records("CutREST"))
            out << QString::fromStdString(r.fieldData.value("Path", ""));
        return out;
    }
    bool sessionsClosed() { return service().state<FakeService::DataApiState>().openSessions().empty(); }

    // The second text of each question asked so far, in order. For confirmations it names the row,
    // so the list shows which rows were offered.
    static QStringList explanations() {
        QStringList out;
        for (const Ui::Question& q : testUi().questions)
            out << q.explanation;
        return out;
    }
};

// The flags start as 0, 1, 0. Rows one and three each take one of the two scripted answers and
// produce one job; the middle row is shown but neither asked about nor sent, hence two questions
// for three rows.
TEST_F(CutQueue, RunConfirmsAndCutsEachUncutRowInOrderAndPassesCutRowsOver) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    queue.add(kSlider, "Rear Slider", "20.5", "1");
    queue.add(kSlider, "Rear Slider again", "20.5");
    testUi().answers = {Ui::Answer::Action, Ui::Answer::Action};

    const Cutting::QueueRun run = Cutting::CutJobLIst(queue);

    EXPECT_EQ(run.end, QueueRunEnd::Finished);
    EXPECT_EQ(run.sent, 2);
    EXPECT_EQ(sentTemplates(), (QStringList{kWindshield, kSlider}));
    EXPECT_EQ(recorded(), (QStringList{kWindshield, kSlider}));
    EXPECT_EQ(queue.flags(), (QStringList{"1", "1", "1"}));
    // Stops the test here if the count is wrong, since the lines below index into the questions.
    ASSERT_EQ(testUi().questions.size(), 2u);
    const Ui::Question& q = testUi().questions[0];
    EXPECT_EQ(q.message, "Ford  F-150 SuperCrew 2019");
    EXPECT_EQ(q.explanation, "Press Continue to cut: Windshield Strip");
    EXPECT_EQ(q.actionCaption, "Continue");
    EXPECT_EQ(q.cancelCaption, "Cancel");
    EXPECT_TRUE(q.alternateCaption.isEmpty());
    EXPECT_EQ(q.icon, Ui::Question::Icon::Question);
    EXPECT_EQ(testUi().questions[1].explanation, "Press Continue to cut: Rear Slider again");
    EXPECT_EQ(queue.events, (QStringList{"start Windshield Strip", "show Windshield Strip", "confirmed",
                                         "show Rear Slider", "show Rear Slider again", "confirmed", "finished"}));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
    EXPECT_TRUE(sessionsClosed());
    EXPECT_EQ(CU::tlength, 20.5); // the last job's length, for its feed-out
}

// Both rows use the same template and differ in the correction alone: the first carries ".25" and
// gets the scale prefix, the second carries none and goes out plain although the popup still holds
// a value.
TEST_F(CutQueue, RunScalesExactlyTheRowsThatCarryACorrectionByThePopupsValues) {
    queue.add(kWindshield, "Windshield Strip", "58.0", "0", ".25");
    queue.add(kWindshield, "Windshield Strip plain", "58.0");
    queue.popupY = ".25"; // length 58.0: 58.25 / 58 = 1.004
    testUi().defaultAnswer = Ui::Answer::Action;

    EXPECT_EQ(Cutting::CutJobLIst(queue).end, QueueRunEnd::Finished);

    // The prefix goes in right after the template's "IN;". The length factor is 58.25 / 58 =
    // 1.0043, written as 1.004, and the width factor stays 1 because no X correction is set.
    EXPECT_TRUE(job(1).startsWith("IN;IP,0,0SC0,1.004,0,1,2;PU0,0;PD58928,0;")) << job(1).toStdString();
    EXPECT_TRUE(job(2).startsWith("IN;PU0,0;PD58928,0;")) << job(2).toStdString();
    const auto records = service().state<FakeService::DataApiState>().records("CutREST");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fieldData["Scale_Y"], ".25"); // the record tells the popups, as every cut's does
}

// With both rows flagged as cut, the run asks one question about the list before any row. Recut
// leads on to the usual confirmations, Clear empties the list, and Cancel leaves flags and jobs as
// they were.
TEST_F(CutQueue, AFullyCutListAsksWhetherToRecutClearOrLeaveIt) {
    struct Case {
        Ui::Answer answer;
        QueueRunEnd end;
        QStringList flags;
        QStringList sent;
    };
    for (const Case& c : {Case{Ui::Answer::Action, QueueRunEnd::Finished, {"1", "1"}, {kWindshield, kSlider}},
                          Case{Ui::Answer::Alternate, QueueRunEnd::Cleared, {}, {}},
                          Case{Ui::Answer::Cancel, QueueRunEnd::Cancelled, {"1", "1"}, {}}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A new queue also drops the event log and restarts the keys, so the cases do not see each
        // other's rows.
        queue = MemoryQueue();
        // Old job files would shift the script's numbering and show up in sentTemplates(), so the
        // directory is emptied and made again for each case.
        QDir(jobs).removeRecursively();
        QDir().mkpath(jobs);
        testUi().questions.clear();
        queue.add(kWindshield, "Windshield Strip", "58.0", "1");
        queue.add(kSlider, "Rear Slider", "20.5", "1");
        // The first answer goes to the list question, the other two to the row confirmations that
        // follow a Recut. Answers left over from one case are replaced by this assignment in the
        // next.
        testUi().answers = {c.answer, Ui::Answer::Action, Ui::Answer::Action};

        EXPECT_EQ(Cutting::CutJobLIst(queue).end, c.end);

        const Ui::Question& q = testUi().questions.at(0);
        EXPECT_EQ(q.message, "Recut List?");
        EXPECT_EQ(q.explanation, "Items in List are already cut. ");
        EXPECT_EQ(q.actionCaption, "Recut");
        EXPECT_EQ(q.alternateCaption, "Clear");
        EXPECT_EQ(q.cancelCaption, "Cancel");
        EXPECT_EQ(q.icon, Ui::Question::Icon::Caution);
        EXPECT_EQ(queue.flags(), c.flags);
        EXPECT_EQ(sentTemplates(), c.sent);
    }
    // The service's records are not reset between the cases, so this total covers the three of
    // them: two cuts from Recut and none from Clear or Cancel.
    EXPECT_EQ(recorded(), (QStringList{kWindshield, kSlider}));
}

// Of three uncut rows the first is sent, the second is shown and declined, and the third is not
// reached. The record list matches the job list, so declining comes before anything is posted for
// that row.
TEST_F(CutQueue, ACancelledConfirmationStopsTheRunAtThatRowWithNothingOfItSent) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    queue.add(kSlider, "Rear Slider", "20.5");
    queue.add(kWindshield, "Windshield Strip again", "58.0");
    testUi().answers = {Ui::Answer::Action, Ui::Answer::Cancel};

    const Cutting::QueueRun run = Cutting::CutJobLIst(queue);

    EXPECT_EQ(run.end, QueueRunEnd::Cancelled);
    EXPECT_EQ(run.stoppedAt, "Rear Slider");
    EXPECT_EQ(sentTemplates(), QStringList{kWindshield});
    EXPECT_EQ(recorded(), QStringList{kWindshield});
    EXPECT_EQ(queue.flags(), (QStringList{"1", "0", "0"}));
    EXPECT_EQ(testUi().questions.size(), 2u);
    // The window stays on the row the user stopped at; nothing of the job in hand is left.
    EXPECT_EQ(queue.events.last(), "show Rear Slider");
    // A cancelled run sets the length back to 0, whereas a run that finishes after cutting leaves
    // the last job's length in place.
    EXPECT_EQ(CU::tlength, 0);
    EXPECT_TRUE(sessionsClosed());
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// Question 0 (first row) removes the second row, which is then not offered. Question 1 (third row)
// removes that very row, so its Continue cuts nothing. Question 2 (fourth row) removes the third
// again, which has no effect. Four rows thus give three questions and two jobs.
TEST_F(CutQueue, RowsRemovedWhileTheRunWaitsArePassedOver) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    const Key second = queue.add(kSlider, "Rear Slider", "20.5");
    const Key third = queue.add(kWindshield, "Windshield Strip again", "58.0");
    queue.add(kSlider, "Rear Slider again", "20.5");
    testUi().defaultAnswer = Ui::Answer::Action;
    // While the first row's question waits, a later row goes; while the third row's waits, that row itself.
    ui.during = [&](int question) { queue.remove(question == 0 ? second : third); };

    const Cutting::QueueRun run = Cutting::CutJobLIst(queue);

    EXPECT_EQ(run.end, QueueRunEnd::Finished);
    EXPECT_EQ(explanations(),
              (QStringList{"Press Continue to cut: Windshield Strip", "Press Continue to cut: Windshield Strip again",
                           "Press Continue to cut: Rear Slider again"}));
    EXPECT_EQ(sentTemplates(), (QStringList{kWindshield, kSlider}));
    EXPECT_EQ(recorded(), (QStringList{kWindshield, kSlider}));
    EXPECT_EQ(queue.flags(), (QStringList{"1", "1"}));
    EXPECT_EQ(CU::tlength, 20.5);
}

// Continue is answered, but the row it was meant for is gone by then. The run looks the row up
// again after the question, so no request reaches the service, and the second row is not asked
// about either.
TEST_F(CutQueue, AListEmptiedDuringAConfirmationEndsTheRunWithNothingCut) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    queue.add(kSlider, "Rear Slider", "20.5");
    testUi().defaultAnswer = Ui::Answer::Action;
    ui.during = [&](int) { queue.removeAllRows(); };

    EXPECT_EQ(Cutting::CutJobLIst(queue).end, QueueRunEnd::Finished);

    EXPECT_EQ(testUi().questions.size(), 1u);
    EXPECT_TRUE(sentTemplates().isEmpty());
    EXPECT_TRUE(service().requestsTo("/fmi/.*").empty());
    EXPECT_EQ(CU::tlength, 0);
}

// The counterpart to removal during the question: here the row goes after rowConfirmed(), when the
// cut is already under way. The job is still sent, and setCutFlag() on the missing key is a no-op,
// so the one flag left belongs to the slider row.
TEST_F(CutQueue, ARowRemovedDuringItsExchangeIsStillSentButNotMarked) {
    const Key first = queue.add(kWindshield, "Windshield Strip", "58.0");
    queue.add(kSlider, "Rear Slider", "20.5");
    testUi().defaultAnswer = Ui::Answer::Action;
    queue.onConfirmed = [&] {
        queue.remove(first);
        queue.onConfirmed = nullptr;
    };

    EXPECT_EQ(Cutting::CutJobLIst(queue).end, QueueRunEnd::Finished);

    // Its record is posted and the user confirmed it: the cutter gets it.
    EXPECT_EQ(sentTemplates(), (QStringList{kWindshield, kSlider}));
    EXPECT_EQ(queue.flags(), QStringList{"1"});
}

// The record is posted before the job is sent, so the slider appears in the records but not among
// the jobs. Its flag stays "0", and that alone lets the next run pass over row one and start with
// the slider.
TEST_F(CutQueue, AFailedSendStopsTheRunNamesTheRowAndTheNextRunStartsThere) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    queue.add(kSlider, "Rear Slider", "20.5");
    queue.add(kWindshield, "Windshield Strip again", "58.0");
    testUi().defaultAnswer = Ui::Answer::Action;
    failJob(2);

    const Cutting::QueueRun run = Cutting::CutJobLIst(queue);

    EXPECT_EQ(run.end, QueueRunEnd::NotSent);
    EXPECT_EQ(run.sent, 1);
    EXPECT_EQ(run.stoppedAt, "Rear Slider");
    EXPECT_EQ(sentTemplates(), QStringList{kWindshield});
    EXPECT_EQ(recorded(), (QStringList{kWindshield, kSlider}));
    // The send warning names the cutter, the run's message the row; the row is offered again.
    ASSERT_EQ(testUi().questions.size(), 3u);
    // Questions 0 and 1 are the two confirmations; index 2 is the warning about the failed send.
    EXPECT_EQ(testUi().questions[2].message, "There was an error sending to the  Test Cutter");
    EXPECT_EQ(testUi().messages, QStringList{Cutting::runStoppedMessage("Rear Slider")});
    EXPECT_TRUE(testUi().messages[0].contains("\"Rear Slider\""));
    EXPECT_EQ(queue.flags(), (QStringList{"1", "0", "0"}));
    EXPECT_TRUE(CU::response.startsWith("Error: ")) << CU::response.toStdString();

    testUi().questions.clear();
    EXPECT_EQ(Cutting::CutJobLIst(queue).end, QueueRunEnd::Finished);
    EXPECT_EQ(explanations(),
              (QStringList{"Press Continue to cut: Rear Slider", "Press Continue to cut: Windshield Strip again"}));
    // The refused job used up no number, so the second run's jobs are filed as 2 and 3 behind the
    // first run's job 1.
    EXPECT_EQ(sentTemplates(), (QStringList{kWindshield, kSlider, kWindshield}));
    EXPECT_EQ(queue.flags(), (QStringList{"1", "1", "1"}));
}

// The second row's template is unknown to the service. The user has confirmed it, but the fetch
// fails, so there is one message, no send warning and no separate run-stopped message. The session
// is closed on this path too, and the third row is not reached.
TEST_F(CutQueue, AnExchangeThatFailsStopsTheRunAtThatRow) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    queue.add("FF150_T_Withdrawn", "Withdrawn", "30.0");
    queue.add(kSlider, "Rear Slider", "20.5");
    testUi().defaultAnswer = Ui::Answer::Action;

    const Cutting::QueueRun run = Cutting::CutJobLIst(queue);

    EXPECT_EQ(run.end, QueueRunEnd::NotFetched);
    EXPECT_EQ(run.stoppedAt, "Withdrawn");
    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    EXPECT_EQ(testUi().questions.size(), 2u);
    EXPECT_EQ(sentTemplates(), QStringList{kWindshield});
    EXPECT_EQ(queue.flags(), (QStringList{"1", "0", "0"}));
    EXPECT_TRUE(sessionsClosed());
}

// Recut sets both flags back to "0" before the cutter is looked for, so they stay "0" although
// nothing was cut. The event log ends after the first "show": no row is confirmed and the service
// is not contacted.
TEST_F(CutQueue, WithoutACutterTheRunShowsTheFirstRowAndStops) {
    CU::mycutter.reset();
    queue.add(kWindshield, "Windshield Strip", "58.0", "1");
    queue.add(kSlider, "Rear Slider", "20.5", "1");
    testUi().answers = {Ui::Answer::Action}; // Recut

    EXPECT_EQ(Cutting::CutJobLIst(queue).end, QueueRunEnd::NoPlotter);

    EXPECT_EQ(queue.events, (QStringList{"start Windshield Strip", "show Windshield Strip"}));
    EXPECT_EQ(testUi().messages, QStringList{"No Plotter Selected!"});
    EXPECT_EQ(queue.flags(), (QStringList{"0", "0"}));
    EXPECT_TRUE(service().requestsTo("/fmi/.*").empty());
}

TEST_F(CutQueue, ARunStartedInsideAnotherRunsWaitDoesNothing) {
    queue.add(kWindshield, "Windshield Strip", "58.0");
    testUi().defaultAnswer = Ui::Answer::Action;
    // Starts with a value the nested call should not return, so Running below can only come from
    // that call.
    Cutting::QueueRunEnd inner = QueueRunEnd::Empty;
    ui.during = [&](int) { inner = Cutting::CutJobLIst(queue).end; };

    EXPECT_EQ(Cutting::CutJobLIst(queue).end, QueueRunEnd::Finished);

    EXPECT_EQ(inner, QueueRunEnd::Running);
    EXPECT_EQ(sentTemplates(), QStringList{kWindshield});
    // A run on an empty list now reports Empty and not Running, which shows that the first run
    // gave up its hold when it ended.
    MemoryQueue empty;
    EXPECT_EQ(Cutting::CutJobLIst(empty).end, QueueRunEnd::Empty);
}

// Goes through the outcomes of a single-row cut one after another on the same list, so each step
// builds on the flags, job files and records the earlier ones left behind.
TEST_F(CutQueue, OneRowsCutIconCutsItAtOnceOrSaysWhyNot) {
    using Cutting::QueuedRowCut;
    const Key fresh = queue.add(kWindshield, "Windshield Strip", "58.0");
    const Key done = queue.add(kSlider, "Rear Slider", "20.5", "1");
    const Key withdrawn = queue.add("FF150_T_Withdrawn", "Withdrawn", "30.0");

    // Set beforehand so that the check below can show that a sent cut empties it.
    Module1::currentPath = kWindshield;
    EXPECT_EQ(Cutting::CutQueuedRow(queue, fresh, Module1::currentPath), QueuedRowCut::Sent);
    EXPECT_EQ(sentTemplates(), QStringList{kWindshield});
    EXPECT_EQ(queue.flags(), (QStringList{"1", "1", "0"}));
    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(CU::tlength, 0);
    EXPECT_TRUE(testUi().questions.empty()); // no question for a single row

    Module1::currentPath = kSlider;
    EXPECT_EQ(Cutting::CutQueuedRow(queue, done, kSlider), QueuedRowCut::AlreadyCut);
    EXPECT_EQ(testUi().messages, QStringList{"This has already been cut"});
    // An already cut row ends early: the current path stays, and the length is that of the row
    // asked for, 20.5, instead of being set back to 0.
    EXPECT_EQ(Module1::currentPath, kSlider);
    EXPECT_EQ(CU::tlength, 20.5);

    testUi().messages.clear();
    EXPECT_EQ(Cutting::CutQueuedRow(queue, withdrawn, "FF150_T_Withdrawn"), QueuedRowCut::NotFetched);
    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    EXPECT_EQ(queue.flags(), (QStringList{"1", "1", "0"}));

    // A job that does not reach the cutter leaves its row offered again.
    queue.setCutFlag(fresh, false);
    // The number is 2 because job 1 is the only one filed so far; the already cut row and the
    // withdrawn template produced no job.
    failJob(2);
    EXPECT_EQ(Cutting::CutQueuedRow(queue, fresh, kWindshield), QueuedRowCut::NotSent);
    EXPECT_EQ(queue.flags(), (QStringList{"0", "1", "0"}));
    EXPECT_EQ(sentTemplates(), QStringList{kWindshield});

    // Adding and removing a row gives a key that was valid once but has no row now.
    const Key gone = queue.add(kSlider, "Rear Slider again", "20.5");
    queue.remove(gone);
    EXPECT_EQ(Cutting::CutQueuedRow(queue, gone, kSlider), QueuedRowCut::Gone);

    testUi().messages.clear();
    CU::mycutter.reset();
    EXPECT_EQ(Cutting::CutQueuedRow(queue, fresh, kWindshield), QueuedRowCut::NoPlotter);
    EXPECT_EQ(testUi().messages, QStringList{"No Plotter Selected!"});
    // Three of the six calls left a record: the sent cut, the withdrawn template and the refused
    // send. The already cut row, the missing row and the call without a cutter stopped before
    // that.
    EXPECT_EQ(recorded(), (QStringList{kWindshield, "FF150_T_Withdrawn", kWindshield}));
}

} // namespace
