/*
 * Carries one template row through to the cutter. DirectCut adds the cutter test and the clean-up
 * around fetchAndSend, which tests for no cutter itself. The job text travels in
 * CutterUtilities::pltData, which the scale step rewrites in place before the send reads it.
 */
#include "cutting/DirectCut.h"

#include "data/Module1.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutExchange.h"
#include "cutting/CutRecord.h"
#include "cutting/ScalePrefix.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace Cutting {

DirectCutResult DirectCut(const TemplateRowValues& row) {
    CutterUtilities::tlength = Text::val(row.length);
    if (!CutterUtilities::mycutter) {
        Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
        return DirectCutResult::NoPlotter;
    }
    // The destructor runs after the return value is computed, so tlength keeps the row's length
    // throughout the send.
    const TakenUpCut letGo; // whatever happens from here on, the template is no longer the one taken up

    return fetchAndSend(row, !row.scaleY.isEmpty() || !row.scaleX.isEmpty());
}

TakenUpCut::~TakenUpCut() {
    Module1::currentPath.clear();
    CutterUtilities::tlength = 0;
}

DirectCutResult fetchAndSend(const TemplateRowValues& row, bool scaled, const std::function<void()>& fetched) {
    const QString record =
        BuildCutData(row.path, row.description, row.length, row.width, row.scaleX, row.scaleY).value(0);
    if (getTemplatePLTRESTNew(row.path, record) != u"ok")
        return DirectCutResult::NotFetched;
    // Runs before the send, so a caller that marks its row here must undo that on NotSent.
    if (fetched)
        fetched();
    if (scaled)
        SetScalePrefixPLT(row.path, Text::val(row.length), Text::val(row.width), row.scaleX, row.scaleY);
    const QString answer = CutterUtilities::Send_onthread(CutterUtilities::pltData);
    return Text::startsWithCI(answer, QStringLiteral("sent")) ? DirectCutResult::Sent : DirectCutResult::NotSent;
}

} // namespace Cutting
