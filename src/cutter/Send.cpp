// The one way a job reaches the cutter: shaped here on the caller's thread, sent on a SendThread.
#include "data/Module1.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutter/SendThread.h"
#include "platform/Busy.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace CutterUtilities {

QString Send_onthread(const QString& job) {
    response.clear();
    // Checked here, before any thread exists: a send thread must never sit on the send lock waiting for a
    // cutter to appear.
    const std::shared_ptr<Cutter> cutter = mycutter;
    if (!cutter) {
        Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
        return {};
    }

    pltData = job;
    QString toSend = job;
    if (EnableFilters) {
        const JobShaping::Outcome shaped = JobShaping::shape(job, JobShaping::current());
        pltData = shaped.job;
        // A job the rules cannot shape is not sent, and the user learns why.
        if (!shaped.ok()) {
            Ui::MsgBox(QStringLiteral("The job was not sent to the plotter: ") + shaped.error);
            return {};
        }
        toSend = shaped.job;
    }

    if (!Module1::SendAccess)
        Module1::SendAccess = std::make_shared<QSemaphore>(1);

    // A cutter object serves one kind of connection: once on a CUPS queue it stays there.
    if (CUPS)
        cutter->CUPS = true;
    // The job is frozen here, on this thread: the send thread gets values only and hands back an outcome that is
    // applied below, so it touches neither the cutter nor module state while this thread goes on handling events.
    SendThread thread(cutter->prepareSend(toSend), Module1::SendAccess);
    if (QCoreApplication::instance()) {
        // Keep painting going while the cutter works, but hold back clicks and keys: a second cut started from
        // inside this wait would rewrite pltData under its caller. Timers and closes wait for its end (Busy).
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread.start(QThread::LowPriority);
        Busy::Wait wait;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        thread.start(QThread::LowPriority);
    }
    thread.wait();

    if (thread.failure().isEmpty()) {
        cutter->applySend(thread.takeOutcome());
        response = cutter->response;
    } else {
        response = QStringLiteral("Error: ") + thread.failure();
        Ui::debugLogWithPath(QStringLiteral("Send to ") + cutter->DeviceName + QStringLiteral(" failed: ") +
                             thread.failure());
    }
    if (Text::startsWithCI(response, QStringLiteral("sent")))
        return response;
    // Every send that did not reach the cutter is told, naming it: lp refusing the job or timing out ("Error: ")
    // as much as a USB failure ("Failed to "). The callers go on without looking, so silence here would read as
    // a cut that went through.
    UTL_CUT_Error(cutter->DeviceName);
    return {};
}

} // namespace CutterUtilities
