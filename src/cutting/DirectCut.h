#pragma once
// The direct cut of the Simple mode: one template from the template list straight to the current cutter.
// Cut record, exchange with the template service, scale prefix, send, in that order, each step only when the
// one before it succeeded.
//
// WindowMain::ListboxTemplates_CellClick calls Cutting::DirectCut for a click on the Cut cell (column 5) in the
// Simple mode, after it has taken the template up; it does nothing else for the cut.
#include <QString>

#include <functional>

namespace Cutting {

// What the window hands over: the clicked row's texts and the corrections in force.
struct TemplateRowValues {
    QString path;        // column 0 (Module1::currentPath once the row is taken up)
    QString description; // column 6
    QString length;      // column 2, "###.0"
    QString width;       // column 3, "###.0"
    QString scaleX;      // width correction: the Simple X scale popup's value, empty for none
    QString scaleY;      // length correction: the Simple Y scale popup's value, empty for none
};

enum class DirectCutResult {
    NoPlotter,  // no current cutter: "No Plotter Selected!" was shown, nothing built or sent
    NotFetched, // the exchange did not answer "ok" and has told the user; nothing sent
    NotSent,    // the job did not reach the cutter; the send path has told the user
    Sent,       // the cutter (or its queue) took the job
};

// Runs the direct cut of one template row. Sets CutterUtilities::tlength to the row's length for the job's
// feed-out; once past the cutter test, ends with Module1::currentPath empty and tlength 0 whatever happened,
// so the next click takes its template up anew. Blocks until the send has ended (clicks and keys wait).
DirectCutResult DirectCut(const TemplateRowValues& row);

// Held by a cut of the template taken up once it is past its refusals: on every way out, an exception
// included, the template is let go (Module1::currentPath empty, so the next click takes its row up anew) and
// CutterUtilities::tlength is back to 0.
struct TakenUpCut {
    TakenUpCut() = default;
    TakenUpCut(const TakenUpCut&) = delete;
    TakenUpCut& operator=(const TakenUpCut&) = delete;
    ~TakenUpCut();
};

// The road of one template once its cutter has been checked, shared by the direct cut and the cut list: cut
// record, exchange, then `fetched` (where the cut list marks its row cut), the scale prefix when `scaled`, the
// send. Each step only when the one before it succeeded; every failure has been told to the user on return.
// Waits in the exchange and in the send.
DirectCutResult fetchAndSend(const TemplateRowValues& row, bool scaled, const std::function<void()>& fetched = {});

} // namespace Cutting
