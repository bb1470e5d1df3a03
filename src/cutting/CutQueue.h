#pragma once
// The cut list of the Advanced mode as logic: one queued row cut from its cut icon, and the run through the
// whole list from the cut-all icon. Both take the road of the direct cut (fetchAndSend): cut record, exchange,
// the row marked cut, scale prefix, send.
//
// The list itself is the window's; the logic reaches it through a CutQueueView, which names rows by a key that
// stays with its row while the list changes. A run waits many times (its questions, every request of the
// exchange, every send: nested event loops), and after each wait it finds its row again by that key, or learns
// that the row has gone, instead of reading by an index that may by then name another row or none.
//
// WindowMain::CutJobLIst and the cut icon of WindowMain::ListboxCutQ_CellClick are thin members over
// Cutting::CutJobLIst and Cutting::CutQueuedRow, with a view of ListboxCutQ.
#include <QList>
#include <QString>
#include <optional>

namespace Cutting {

// The values of one cut list row that a cut reads.
struct QueuedTemplate {
    QString path;        // column 0
    QString length;      // column 2, "###.0"
    QString width;       // column 3, "###.0"
    QString description; // column 6
    QString cutFlag;     // column 9: "1" once cut, else "0"
    QString scaleY;      // column 10: the length correction, empty for none
    QString scaleX;      // column 11: the width correction, empty for none

    bool cut() const { return cutFlag == u"1"; }
    bool scaled() const { return !scaleY.isEmpty() || !scaleX.isEmpty(); }
};

// What the cuts need of the cut list and of the window around it.
class CutQueueView {
public:
    using Key = quint64;
    virtual ~CutQueueView() = default;

    // The keys of the rows in the list now, top to bottom.
    virtual QList<Key> rowKeys() = 0;
    // The row's values; none once the list no longer holds the row.
    virtual std::optional<QueuedTemplate> row(Key key) = 0;
    // Marks the row cut ("1") or not ("0"); a row that has gone is left alone.
    virtual void setCutFlag(Key key, bool cut) = 0;
    virtual void removeAllRows() = 0;

    // A run starts: no template taken up in the template list, the description label shows this text.
    virtual void runStarting(const QString& description) = 0;
    // The row a run has come to: selected, previewed and described.
    virtual void showRow(Key key) = 0;
    // A row was confirmed and is about to be cut (the footer banner follows).
    virtual void rowConfirmed() = 0;
    // A run went through to the end: no row selected, no preview, the description label empty and hidden.
    virtual void runFinished() = 0;

    // The vehicle chosen in the window now, as the confirmation names it: make, two blanks, model.
    virtual QString vehicle() = 0;
    // The current mode's scale popup values: X the width correction, Y the length correction.
    virtual QString scaleX() = 0;
    virtual QString scaleY() = 0;
};

// How one queued row's cut ended.
enum class QueuedRowCut {
    Gone,       // the list no longer holds the row: nothing done
    NoPlotter,  // no current cutter: "No Plotter Selected!"
    AlreadyCut, // the row's flag is "1": "This has already been cut"
    NotFetched, // the exchange did not answer "ok" and has told the user; nothing sent, the flag unchanged
    NotSent,    // the job did not reach the cutter; the send path has told the user; the flag is back to "0"
    Sent,       // the cutter (or its queue) took the job; the row is marked cut
};

// The cut icon of a row: cuts the row's template at once, without a question. `path` is the template taken up
// (Module1::currentPath, the row's own path once the click has taken it up). Sets CutterUtilities::tlength to
// the row's length; once past the two refusals, ends with Module1::currentPath empty and tlength 0 whatever
// happened. A row whose job did not reach the cutter is not left marked cut: its cut icon and the next run
// offer it again.
QueuedRowCut CutQueuedRow(CutQueueView& view, CutQueueView::Key key, const QString& path);

// How a run through the list ended.
enum class QueueRunEnd {
    Empty,      // the list had no rows
    Running,    // a run was already under way (this call came from inside one of its waits): nothing done
    Finished,   // every row was visited; the window is tidied (runFinished)
    Cleared,    // every row was cut and the user chose "Clear": the list is empty
    Cancelled,  // the user cancelled the recut question or a row's confirmation
    NoPlotter,  // no current cutter: "No Plotter Selected!"
    NotFetched, // a row's exchange did not answer "ok" and has told the user
    NotSent,    // a row's job did not reach the cutter: told, naming the row; the later rows are left
};

struct QueueRun {
    QueueRunEnd end = QueueRunEnd::Empty;
    int sent = 0;      // jobs the cutter took in this run
    QString stoppedAt; // the description of the row the run stopped at (NotFetched, NotSent, Cancelled)
};

// The message a run shows when a row's job did not reach the cutter.
QString runStoppedMessage(const QString& description);

// The cut-all icon: runs through the rows the list holds when the run starts, top to bottom. When every row
// is cut already it first asks "Recut List?" ("Recut" offers every row again, "Clear" empties the list). Each
// row not yet cut is shown, confirmed ("Continue"; naming the window's vehicle and the row's description) and
// cut; a cut row is shown and passed over. A row removed while the run waited is passed over; a row removed
// after its exchange is still sent (its record is posted and the user confirmed it) but not marked.
// The run stops, leaving the rows after it as they are, at: no cutter, a cancelled question (CutterUtilities::
// tlength back to 0, nothing posted or sent for that row), an exchange that did not answer "ok", and a job that
// did not reach the cutter (its row offered again, and a message naming it).
QueueRun CutJobLIst(CutQueueView& view);

} // namespace Cutting
