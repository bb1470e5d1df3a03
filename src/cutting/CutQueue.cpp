#include "cutting/CutQueue.h"

#include "cutter/CutterUtilities.h"
#include "cutting/DirectCut.h"
#include "data/Module1.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace Cutting {

namespace {

// One run at a time: a run started from inside another's wait would cut the same rows twice.
bool g_running = false;

TemplateRowValues valuesOf(const QueuedTemplate& row, const QString& path, CutQueueView& view) {
    return {path, row.description, row.length, row.width, view.scaleX(), view.scaleY()};
}

Ui::Answer askRecut() {
    Ui::Question q;
    q.message = QStringLiteral("Recut List?");
    q.explanation = QStringLiteral("Items in List are already cut. ");
    q.actionCaption = QStringLiteral("Recut");
    q.alternateCaption = QStringLiteral("Clear");
    q.cancelCaption = QStringLiteral("Cancel");
    q.icon = Ui::Question::Icon::Caution;
    return Ui::ask(q);
}

bool confirmRow(CutQueueView& view, const QString& description) {
    Ui::Question q;
    q.message = view.vehicle();
    q.explanation = QStringLiteral("Press Continue to cut: ") + description;
    q.actionCaption = QStringLiteral("Continue");
    q.cancelCaption = QStringLiteral("Cancel");
    q.icon = Ui::Question::Icon::Question;
    return Ui::ask(q) == Ui::Answer::Action;
}

QueueRun ended(QueueRunEnd end, int sent = 0, const QString& stoppedAt = QString()) {
    QueueRun run;
    run.end = end;
    run.sent = sent;
    run.stoppedAt = stoppedAt;
    return run;
}

} // namespace

QString runStoppedMessage(const QString& description) {
    return QStringLiteral("The cut list stopped: \"%1\" did not reach the plotter. The rows after it were not cut.")
        .arg(description);
}

QueuedRowCut CutQueuedRow(CutQueueView& view, CutQueueView::Key key, const QString& path) {
    const std::optional<QueuedTemplate> row = view.row(key);
    if (!row)
        return QueuedRowCut::Gone;
    CutterUtilities::tlength = Text::val(row->length);
    if (!CutterUtilities::mycutter) {
        Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
        return QueuedRowCut::NoPlotter;
    }
    if (row->cut()) {
        Ui::MsgBox(QStringLiteral("This has already been cut"));
        return QueuedRowCut::AlreadyCut;
    }
    const TakenUpCut letGo; // whatever happens from here on, the template is no longer the one taken up

    // The single cut scales by the popups alone, whatever the row's own scale cells hold.
    const bool scaled = !view.scaleY().isEmpty() || !view.scaleX().isEmpty();
    switch (fetchAndSend(valuesOf(*row, path, view), scaled, [&] { view.setCutFlag(key, true); })) {
    case DirectCutResult::Sent:
        return QueuedRowCut::Sent;
    case DirectCutResult::NotSent:
        view.setCutFlag(key, false); // it never reached the cutter: offer it again
        return QueuedRowCut::NotSent;
    default:
        return QueuedRowCut::NotFetched;
    }
}

QueueRun CutJobLIst(CutQueueView& view) {
    if (g_running)
        return ended(QueueRunEnd::Running);
    g_running = true;
    struct Running {
        ~Running() { g_running = false; }
    } running;

    // The rows of the run are those the list holds now; rows added meanwhile wait for the next run.
    const QList<CutQueueView::Key> keys = view.rowKeys();
    if (keys.isEmpty())
        return ended(QueueRunEnd::Empty);
    int cut = 0;
    for (const CutQueueView::Key key : keys)
        cut += view.row(key).value_or(QueuedTemplate()).cut() ? 1 : 0;
    view.runStarting(view.row(keys.front()).value_or(QueuedTemplate()).description);

    if (cut == keys.size()) {
        switch (askRecut()) {
        case Ui::Answer::Action:
            for (const CutQueueView::Key key : keys)
                view.setCutFlag(key, false);
            break;
        case Ui::Answer::Alternate:
            view.removeAllRows();
            return ended(QueueRunEnd::Cleared);
        case Ui::Answer::Cancel:
            return ended(QueueRunEnd::Cancelled);
        }
    }

    int sent = 0;
    for (const CutQueueView::Key key : keys) {
        const std::optional<QueuedTemplate> row = view.row(key);
        if (!row)
            continue; // removed while the run waited: no longer queued
        view.showRow(key);
        if (!CutterUtilities::mycutter) {
            Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
            return ended(QueueRunEnd::NoPlotter, sent);
        }
        if (row->cut())
            continue;
        CutterUtilities::tlength = Text::val(row->length);
        if (!confirmRow(view, row->description)) {
            CutterUtilities::tlength = 0;
            return ended(QueueRunEnd::Cancelled, sent, row->description);
        }
        // The row the user confirmed may have gone during the question; then it is not cut.
        if (!view.row(key)) {
            CutterUtilities::tlength = 0;
            continue;
        }
        view.rowConfirmed();
        switch (fetchAndSend(valuesOf(*row, row->path, view), row->scaled(), [&] { view.setCutFlag(key, true); })) {
        case DirectCutResult::Sent:
            ++sent;
            break;
        case DirectCutResult::NotSent:
            view.setCutFlag(key, false); // it never reached the cutter: the next run offers it again
            Ui::MsgBox(runStoppedMessage(row->description));
            return ended(QueueRunEnd::NotSent, sent, row->description);
        default:
            return ended(QueueRunEnd::NotFetched, sent, row->description);
        }
    }
    view.runFinished();
    return ended(QueueRunEnd::Finished, sent);
}

} // namespace Cutting
