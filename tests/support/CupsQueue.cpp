/*
 * Makes a print queue through lpadmin whose device is a loopback socket, and collects the bytes
 * the scheduler sends there. The listener has to start first, because the device address contains
 * the port it was given. A thread then reads one connection after another and stores each as a job
 * under the mutex, where waitForJob picks them up in order. A pipe wakes that thread when the
 * object is destroyed.
 */
#include "support/CupsQueue.h"

#include "platform/Process.h"
#include "platform/Settings.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Together with the process id this keeps the names of queues made in one run, or by test programs
// running side by side, apart.
std::atomic<int> g_counter{0};

// Resets the caller's descriptor to -1, so descriptors that were not opened or are already closed
// are skipped.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

CupsQueue::CupsQueue() : CupsQueue(QStringLiteral("sorbane_test_%1_%2").arg(::getpid()).arg(g_counter.fetch_add(1))) {}

CupsQueue::CupsQueue(const QString& name) : name_(name) {}

CupsQueue::~CupsQueue() {
    if (created_)
        runProcess(Settings::get().lpadminPath, {QStringLiteral("-x"), name_}, {}, 15000);
    // The thread must have ended before the descriptors are closed, since it polls them. Nothing
    // reads the byte, so the pipe stays readable and one write ends both the inner and the outer
    // loop of listen().
    if (thread_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] auto n = ::write(wakePipe_[1], &byte, 1);
        thread_.join();
    }
    closeFd(listenFd_);
    closeFd(wakePipe_[0]);
    closeFd(wakePipe_[1]);
}

bool CupsQueue::available(QString* why) {
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
        if (why)
            *why = QStringLiteral("CUPS_SERVER is not set: run the tests through scripts/test, which starts a private "
                                  "cupsd");
        return false;
    }
    return true;
}

QString CupsQueue::deviceUri() const {
    return QStringLiteral("socket://127.0.0.1:%1").arg(port_);
}

bool CupsQueue::create() {
    return startListener() && createFor(deviceUri());
}

bool CupsQueue::createFor(const QString& deviceUri) {
    if (!available(&error_))
        return false;
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, before -p it
    // would ask for encryption.
    const ProcessResult r =
        runProcess(Settings::get().lpadminPath,
                   {QStringLiteral("-p"), name_, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri}, {}, 30000);
    if (!ran(r, QStringLiteral("lpadmin")))
        return false;
    // Set after lpadmin succeeded, so the destructor does not try to remove a queue that was not
    // made.
    created_ = true;
    return true;
}

bool CupsQueue::reject() {
    // For /usr/sbin/lpadmin this tries /usr/sbin/cupsreject, and falls back to the bare name.
    const QString tool = QFileInfo(Settings::get().lpadminPath).path() + QStringLiteral("/cupsreject");
    const QString program = QFileInfo(tool).isExecutable() ? tool : QStringLiteral("cupsreject");
    return ran(runProcess(program, {name_}, {}, 30000), QStringLiteral("cupsreject"));
}

bool CupsQueue::ran(const ProcessResult& r, const QString& what) {
    if (r.started && !r.timedOut && r.exitCode == 0)
        return true;
    // The last three texts are filled in by one arg call, so a "%1" inside a tool's output is not
    // taken for a placeholder.
    error_ = QStringLiteral("%1 failed (%2): %3 %4 %5")
                 .arg(what)
                 .arg(r.exitCode)
                 .arg(r.errorText, QString::fromLocal8Bit(r.out), QString::fromLocal8Bit(r.err));
    return false;
}

bool CupsQueue::startListener() {
    if (!available(&error_))
        return false;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so the system picks a free one and getsockname writes it back.
    // The chain stops at the first failure, which leaves errno for the message.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 8) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("cannot listen on loopback: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { listen(); });
    return true;
}

void CupsQueue::listen() {
    // One connection at a time: the socket backend delivers a queue's jobs one after another, each on its own
    // connection, and waits for us to close ours after it has sent everything.
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before accepting, so a stop request wins over a waiting connection.
        if (fds[1].revents)
            return;
        int conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        QByteArray job;
        bool stop = false;
        for (;;) {
            // The wake pipe is watched here too; otherwise a sender that keeps its connection open
            // would block the destructor's join.
            pollfd cfds[2] = {{conn, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
            if (::poll(cfds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (cfds[1].revents) {
                stop = true;
                break;
            }
            char buffer[16384];
            const ssize_t n = ::read(conn, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means the sender has finished. A read error also ends the job, and the bytes
            // received so far are kept.
            if (n <= 0)
                break;
            job.append(buffer, static_cast<qsizetype>(n));
        }
        ::close(conn);
        // A job cut short by the stop request is dropped, not stored.
        if (stop)
            return;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(job);
        }
        delivered_.notify_all();
    }
}

QByteArray CupsQueue::waitForJob(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The condition also holds for jobs that arrived before the call: with two stored and taken_
    // at 1, jobs_[1] is returned at once and taken_ becomes 2.
    if (!delivered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return jobs_.size() > taken_; }))
        return {};
    return jobs_[taken_++];
}

std::vector<QByteArray> CupsQueue::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

void CupsQueue::forgetJobs() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    // Must go back along with the list: left at 3, it would hide the next three jobs from
    // waitForJob.
    taken_ = 0;
}
