#pragma once
// The system log for a benchmark whose program writes to it. The program sends each line as a syslog datagram to
// the socket its "systemLogSocket" setting names (SORBANE_SYSTEM_LOG_SOCKET), where a log daemon (journald,
// rsyslogd) reads it. A benchmark must not depend on what the machine has at /dev/log (a container or build
// machine has nothing there, and a line sent nowhere costs less than one a daemon takes), nor write into the
// machine's journal; so it serves a socket of its own: a datagram socket in a folder of its own, named in the
// environment before the program reads its settings, and a child process that reads each datagram and appends it
// to a file as a log daemon does. The child works for the benchmark, so its time on the cores is counted as the
// benchmark's (Bench::helpers). No root is needed. When the socket cannot be set up the lines go where the
// setting already pointed, and describe() says so.
#include "bench/support/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Bench {

class LogDaemon {
public:
    // Sets up the socket and its reader, and names the socket in SORBANE_SYSTEM_LOG_SOCKET; before the program
    // reads its settings and before it starts threads (the child is forked).
    LogDaemon() { serving_ = serve(); }
    ~LogDaemon() { stop(); }
    LogDaemon(const LogDaemon&) = delete;
    LogDaemon& operator=(const LogDaemon&) = delete;

    explicit operator bool() const { return serving_; }

    // The socket the program is to write to (empty when none could be served).
    const std::string& socketPath() const { return socket_; }

    // Where the lines go, for a row's path.
    std::string describe() const {
        if (serving_)
            return "a log daemon of the benchmark's own (a child reading the datagrams of the systemLogSocket setting "
                   "and appending them to a file)";
        return "no log daemon of the benchmark's own (its socket could not be made): the lines go to the setting's "
               "socket as it stood";
    }

    // Lines the daemon has read so far.
    std::uint64_t linesRead() const { return shared_ ? shared_->lines.load() : 0; }

private:
    struct Shared {
        std::atomic<std::uint64_t> lines{0};
    };

    bool serve() {
        char folder[] = "/tmp/sorbane-bench-log.XXXXXX";
        if (!::mkdtemp(folder))
            return false;
        folder_ = folder;
        const std::string path = folder_ + "/log";
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path.size() >= sizeof a.sun_path) {
            cleanUp();
            return false;
        }
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0)
                ::close(fd);
            cleanUp();
            return false;
        }
        socket_ = path;
        void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            ::close(fd);
            cleanUp();
            return false;
        }
        shared_ = new (memory) Shared;
        const std::string file = folder_ + "/messages";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::_exit(daemon(fd, file.c_str(), *shared_));
        }
        ::close(fd);
        if (pid_ < 0) {
            pid_ = 0;
            cleanUp();
            return false;
        }
        helpers().push_back(pid_); // it works for the benchmark: its time on the cores is the benchmark's
        ::setenv("SORBANE_SYSTEM_LOG_SOCKET", socket_.c_str(), 1);
        return true;
    }

    // The daemon: reads each datagram and appends it, a line, to the file; writes out what it holds whenever no
    // datagram waits, and starts the file again past 64 MB (a rotation, so a long run does not fill the disk). The
    // file has no name once open: a benchmark that ends abruptly leaves nothing behind.
    static int daemon(int fd, const char* path, Shared& shared) {
        std::FILE* out = std::fopen(path, "w");
        if (!out)
            return 1;
        ::unlink(path);
        static char message[65536];
        long written = 0;
        for (;;) {
            ssize_t n = ::recv(fd, message, sizeof message - 1, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                std::fflush(out);
                n = ::recv(fd, message, sizeof message - 1, 0);
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return 1;
            }
            message[n] = '\n';
            std::fwrite(message, 1, std::size_t(n) + 1, out);
            written += n + 1;
            shared.lines.fetch_add(1);
            if (written > (64L << 20)) {
                std::fflush(out);
                if (::ftruncate(::fileno(out), 0) != 0)
                    return 1;
                std::rewind(out);
                written = 0;
            }
        }
    }

    void stop() {
        endHelper(pid_);
        cleanUp();
    }

    void cleanUp() {
        if (!socket_.empty())
            ::unlink(socket_.c_str());
        socket_.clear();
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
        folder_.clear();
    }

    bool serving_ = false;
    std::string folder_, socket_;
    pid_t pid_ = 0;
    Shared* shared_ = nullptr;
};

} // namespace Bench
