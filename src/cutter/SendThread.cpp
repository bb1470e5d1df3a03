/*
 * Runs one delivery under the shared send lock and leaves behind either an outcome or a failure
 * text, to be read once the thread has finished.
 */
#include "cutter/SendThread.h"

#include <exception>

namespace {
// Releases the send lock however the send ends.
class AccessHold {
public:
    explicit AccessHold(QSemaphore* s) : s_(s) {
        if (s_)
            s_->acquire();
    }
    ~AccessHold() {
        if (s_)
            s_->release();
    }
    AccessHold(const AccessHold&) = delete;
    AccessHold& operator=(const AccessHold&) = delete;

private:
    QSemaphore* s_;
};
} // namespace

// content is declared before job_, so it copies the text before the job is moved away.
SendThread::SendThread(SendJob job, std::shared_ptr<QSemaphore> access, QObject* parent)
    : QThread(parent), content(job.text), job_(std::move(job)), access_(std::move(access)) {}

SendThread::~SendThread() {
    // Destroying a QThread that is still running aborts the program.
    wait();
}

void SendThread::Event_Run() {
    emit waitingForAccess();
    AccessHold hold(access_.get());
    // An exception leaving the thread body would end the whole program, so it becomes text here.
    try {
        outcome_ = Cutter::deliver(std::move(job_));
    } catch (const std::exception& e) {
        failure_ = QString::fromUtf8(e.what());
    } catch (...) {
        failure_ = QStringLiteral("unknown error");
    }
}
