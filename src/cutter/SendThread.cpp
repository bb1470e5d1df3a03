#include "cutter/SendThread.h"

#include "cutter/Cutter.h"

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

SendThread::SendThread(const QString& content, std::shared_ptr<Cutter> cutter, bool cups,
                       std::shared_ptr<QSemaphore> access, QObject* parent)
    : QThread(parent), content(content), cutter_(std::move(cutter)), cups_(cups), access_(std::move(access)) {}

SendThread::~SendThread() {
    wait();
}

void SendThread::Event_Run() {
    emit waitingForAccess();
    AccessHold hold(access_.get());
    if (!cutter_) {
        failure_ = QStringLiteral("no cutter to send with");
    } else {
        try {
            // A cutter object serves one kind of connection: once on a CUPS queue it stays there.
            if (cups_)
                cutter_->CUPS = true;
            cutter_->Send(content);
            status_ = cutter_->response;
        } catch (const std::exception& e) {
            failure_ = QString::fromUtf8(e.what());
        } catch (...) {
            failure_ = QStringLiteral("unknown error");
        }
    }
    if (!failure_.isEmpty())
        status_ = QStringLiteral("Error: ") + failure_;
}
