#include "nesting/NestCut.h"

#include "cutter/CutterUtilities.h"
#include "cutting/CutExchange.h"
#include "cutting/CutRecord.h"
#include "data/App.h"
#include "data/Module1.h"
#include "nesting/Nest.h"
#include "nesting/NestState.h"
#include "platform/Json.h"
#include "platform/Seams.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "service/HTTP.h"
#include "service/JSONFormatter.h"

#include <cmath>
#include <vector>

namespace CU = CutterUtilities;

namespace Nesting {
namespace {

const QString kCR = QStringLiteral("\r");

// A value as a JSON string: quotation marks, backslashes and control characters escaped by the JSON library,
// every other character as it stands.
QString quoted(const QString& value) {
    return JsonUtil::dump(Json(JsonUtil::toStd(value)));
}

QString member(const char* key, const QString& value) {
    return quoted(QString::fromLatin1(key)) + QStringLiteral(" : ") + quoted(value);
}

bool g_running = false;

} // namespace

QString nestJob(const RefArray<TemplateRef>& placed) {
    // One text grown in place: each template's own text (Template::ToPLT) written straight into it.
    QString job = QStringLiteral("IN;");
    for (const TemplateRef& t : placed)
        if (t)
            for (const CutPath& path : t->Cuts)
                path.appendPLT(job);
    job += QStringLiteral("PU;");
    return job;
}

QString nestPaths(const RefArray<TemplateRef>& placed) {
    QString paths;
    for (const TemplateRef& t : placed) {
        if (!t)
            continue;
        if (paths.isEmpty())
            paths = t->Path;
        else
            paths += u'|' + t->Path;
    }
    return paths;
}

QString filmWidthRecordText(const QString& fieldText) {
    const double inches = std::trunc(Text::val(fieldText));
    // Held within what a whole number can say; no film comes near either end.
    return Text::str(static_cast<qint64>(qBound(-1e15, inches, 1e15)));
}

QString BuildSavedData(const QString& paths, const QString& data, int /*unused*/) {
    return QStringLiteral("{\t") + quoted(QStringLiteral("fieldData")) + QStringLiteral(" : ") + kCR + u'{' + kCR +
           member("Path", paths) + kCR + u',' + kCR + member("CodeBuffer", data) + u',' + kCR +
           member("Description", QStringLiteral("Custom")) + u',' + kCR + member("Saved", QStringLiteral("0")) + kCR +
           u'}' + kCR + u'}';
}

QString BuildCutDataNest(const QString& paths, const QString& /*job*/, const QString& length, const QString& width) {
    const QString type = Module1::currentValue.isEmpty() ? QString() : Module1::currentValue.at(0);
    QString text =
        QStringLiteral("{\t") + quoted(QStringLiteral("fieldData")) + QStringLiteral(" : ") + kCR + u'{' + kCR;
    // The comma after the paths stands on a line of its own, as the service has always received it.
    text += member("Path", paths) + kCR + u',' + kCR;
    text += member("Date", Cutting::cutRecordDate(Clock::now())) + u',' + kCR;
    text += member("Template", QStringLiteral("Custom")) + u',' + kCR;
    text += member("Length", length) + u',' + kCR;
    text += member("Width", width) + u',' + kCR;
    text += member("f1", QStringLiteral("Nesting")) + u',' + kCR;
    text += member("MainFile_Version", Cutting::cutRecordVersion()) + u',' + kCR;
    text += member("Extfile1_Version", Text::str(App::dbVersion)) + u',' + kCR;
    text += member("Type", type) + u',' + kCR;
    text += member("Software", QStringLiteral("Sorbane")) + kCR;
    text += QStringLiteral("},") + quoted(QStringLiteral("script")) + u':' + quoted(QStringLiteral("UploadCutData")) +
            kCR + u'}';
    return JSONFormatter(text).Format();
}

QString getTemplatePLTRESTNest(const QString& filmWidthText) {
    QString failure;
    const std::unique_ptr<Cutting::DataApiSession> session = Cutting::openDataApiSession(failure);
    if (!session)
        return failure;
    const QString& base = session->base();
    const QString width = filmWidthRecordText(filmWidthText);
    const QString paths = nestPaths(Nest::instance().placed());

    // Recording is no condition of the cut: a failed post is noted and the nest is cut all the same. Only the
    // reply goes to the log, never the request or its token.
    const QString nestReply =
        HTTP::HTTP_POST_Send(BuildSavedData(paths, CU::pltData, 0), base, kNestRecordsPath, session->token());
    if (Cutting::isErrorReply(nestReply))
        Ui::debugLog(nestReply + QStringLiteral(" while attempting to post Nesting data"));

    const QString record = BuildCutDataNest(paths, CU::pltData, Text::str(CU::tlength), width);
    const QString cutReply =
        HTTP::HTTP_POST_Send(JSONFormatter(record).Format(), base, Cutting::kCutRecordsPath, session->token());
    if (Cutting::isErrorReply(cutReply))
        Ui::debugLog(cutReply + QStringLiteral(" while attempting to post cut data to CutREST"));
    session->close();
    return QStringLiteral("ok");
}

bool ParseCutData(const QString& findAnswer) {
    return Cutting::ParseCutData(findAnswer);
}

bool CheckforOverlapped() {
    for (const TemplateRef& t : Nest::instance().placed())
        if (t && t->Overlapped)
            return true;
    return false;
}

bool OverlapDialog() {
    Ui::Question q;
    q.message = QStringLiteral("Overlapped Templates!");
    q.explanation = QStringLiteral("Templates highlighted in red are overlapping. Are you sure you want to continue?");
    q.actionCaption = QStringLiteral("Cut");
    q.cancelCaption = QStringLiteral("Cancel");
    q.icon = Ui::Question::Icon::Caution;
    return Ui::ask(q) != Ui::Answer::Action;
}

bool markEveryOverlap() {
    const RefArray<TemplateRef>& placed = PLTUtilities::PLTO;
    const std::size_t n = placed.size();
    // The same far-edge rule as the marks made while placing.
    const qint64 margin = PLTUtilities::WidthBoundary - PLTUtilities::PinchRollerWidth;
    std::vector<char> mark(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const TemplateRef& t = placed[i];
        if (t)
            mark[i] = t->BoundaryCheck() || t->Top + t->Height > margin ? 1 : 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if ((mark[i] && mark[j]) || !placed[i] || !placed[j])
                continue; // nothing this pair could change
            if (placed[i]->Overlapping(placed[j]))
                mark[i] = mark[j] = 1;
        }
    }
    bool changed = false, any = false;
    RefArray<TemplateRef> out;
    for (std::size_t i = 0; i < n; ++i) {
        const TemplateRef& t = placed[i];
        any = any || mark[i];
        if (!t || t->Overlapped == bool(mark[i])) {
            out.append(t);
            continue;
        }
        TemplateRef marked = t->OverlapTemplate(bool(mark[i]));
        marked->Draw(PLTUtilities::DrawingScale);
        marked->HasOutline();
        out.append(marked);
        changed = true;
    }
    if (changed) {
        PLTUtilities::PLTO = std::move(out);
        PLTUtilities::RefreshCutButton();
    }
    return any;
}

bool cutRunning() {
    return g_running;
}

NestCutResult CutNest(NestCutPanel& panel, const std::function<void()>& ending) {
    if (g_running)
        return NestCutResult::Running;
    g_running = true;
    struct Running {
        const std::function<void()>& ending;
        ~Running() {
            if (ending)
                ending();
            g_running = false;
        }
    } running{ending};

    Nest& nest = Nest::instance();
    if (nest.editing())
        nest.saveTemplate();
    if (nest.placed().empty())
        return NestCutResult::Empty;
    // Each template is cut where it is drawn.
    nest.commitPendingMoves();
    // A new mark repaints the Cut button red before the question.
    if (markEveryOverlap()) {
        if (OverlapDialog())
            return NestCutResult::Cancelled;
    }

    const QString job = nestJob(nest.placed());
    CU::tlength = Text::val(nest.filmLengthText());
    CU::pltData = job;
    if (!CU::mycutter) {
        Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
        return NestCutResult::NoPlotter;
    }
    if (getTemplatePLTRESTNest(panel.filmWidthText()) != u"ok")
        return NestCutResult::NotRecorded;
    // The send path shows its own warning, naming the cutter, when the job does not reach it.
    const QString status = CU::Send_onthread(CU::pltData);
    return Text::startsWithCI(status, QStringLiteral("sent")) ? NestCutResult::Sent : NestCutResult::NotSent;
}

} // namespace Nesting
