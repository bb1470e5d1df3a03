#pragma once
// One job on its way to the cutter. The thread takes the send lock, delivers the job and keeps what the
// delivery left for the starter to apply once the thread has finished; jobs therefore reach the cutter whole
// and one after another. The job is frozen before the thread starts (Cutter::prepareSend), so the thread reads
// no module state and touches neither the cutter nor anything else the user-interface thread uses.
#include "cutter/Cutter.h"

#include <QSemaphore>
#include <QString>
#include <QThread>
#include <memory>

class SendThread : public QThread {
    Q_OBJECT
public:
    // `job` is the frozen send; `access` the one-slot send lock.
    SendThread(SendJob job, std::shared_ptr<QSemaphore> access, QObject* parent = nullptr);
    ~SendThread() override;

    // The job text, as handed over.
    const QString content;

    // What the send left for its cutter; take it only after the thread has finished.
    SendOutcome takeOutcome() { return std::move(outcome_); }
    // Why the send ended in an exception rather than a status (empty otherwise).
    QString failure() const { return failure_; }

    // The thread body.
    void Event_Run();
    // The thread posts no interface updates.
    void Event_UserInterfaceUpdate() {}

signals:
    // Emitted on the send thread just before it waits for the send lock.
    void waitingForAccess();

protected:
    void run() override { Event_Run(); }

private:
    SendJob job_;
    std::shared_ptr<QSemaphore> access_;
    SendOutcome outcome_;
    QString failure_;
};
