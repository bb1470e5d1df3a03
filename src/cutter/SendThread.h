#pragma once
// One job on its way to the cutter. The thread takes the send lock, makes the cutter send the job and keeps
// the cutter's status for the starter to read once the thread has finished; jobs therefore reach the cutter
// whole and one after another. Everything it needs is handed over at construction, so it reads no module
// state while the user-interface thread runs.
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <memory>

class Cutter;

class SendThread : public QThread {
    Q_OBJECT
public:
    // `content` is the shaped job; `cutter` the cutter to send it with; `cups` whether the current cutter is
    // reached through its CUPS queue; `access` the one-slot send lock.
    SendThread(const QString& content, std::shared_ptr<Cutter> cutter, bool cups, std::shared_ptr<QSemaphore> access,
               QObject* parent = nullptr);
    ~SendThread() override;

    const QString content;

    // The cutter's status after the send; read it only after the thread has finished.
    QString status() const { return status_; }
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
    std::shared_ptr<Cutter> cutter_;
    bool cups_;
    std::shared_ptr<QSemaphore> access_;
    QString status_;
    QString failure_;
};
