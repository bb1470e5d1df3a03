#pragma once
// The system log for a benchmark whose program writes to it. The program hands its lines to syslog(3), which sends
// each as a datagram to /dev/log, where the machine's log daemon (journald, rsyslogd) reads it. When this machine
// has a daemon there the lines go to it. Without one (a container, a build machine) syslog(3) tries to connect
// for every line and drops it, which would flatter the program; so the benchmark serves /dev/log itself: it takes a
// mount namespace of its own, lays a /dev of its own over the machine's (every entry of the machine's /dev linked
// into it) with a datagram socket at /dev/log, and a child process reads the lines from it and appends them to a
// file, as rsyslogd does. Nothing outside the benchmark and its children sees that socket. It needs root (or the
// capability to mount) and must be set up before the benchmark starts any thread: a thread started before keeps
// the machine's mounts. When it cannot be set up, the lines are dropped as the C library drops them, and
// describe() says so.
#include "bench/support/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Bench {

class LogDaemon {
public:
    enum class Kind { Machine, Own, None };

    LogDaemon() {
        if (accepts("/dev/log")) {
            kind_ = Kind::Machine;
            return;
        }
        if (!std::getenv("BENCH_NO_LOG_DAEMON") && serve())
            kind_ = Kind::Own;
    }
    ~LogDaemon() { stop(); }
    LogDaemon(const LogDaemon&) = delete;
    LogDaemon& operator=(const LogDaemon&) = delete;

    Kind kind() const { return kind_; }

    // Where the lines go, for a row's path.
    std::string describe() const {
        switch (kind_) {
        case Kind::Machine:
            return "the machine's log daemon at /dev/log";
        case Kind::Own:
            return "the benchmark's own log daemon at /dev/log, lines appended to a file (the machine has none)";
        case Kind::None:
            break;
        }
        return "no log daemon at /dev/log: each line dropped by the C library after a failed connect";
    }

    // Lines the benchmark's own daemon has read so far (0 for the others).
    std::uint64_t linesRead() const { return shared_ ? shared_->lines.load() : 0; }

private:
    struct Shared {
        std::atomic<std::uint64_t> lines{0};
    };

    static sockaddr_un address(const std::string& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        return a;
    }

    // Whether a datagram socket at path takes a connection (a daemon reads there).
    static bool accepts(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const sockaddr_un a = address(path);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    bool serve() {
        char folder[] = "/tmp/sorbane-bench-log.XXXXXX";
        if (!::mkdtemp(folder))
            return false;
        folder_ = folder;
        machineDev_ = folder_ + "/machine-dev";
        // The namespace first: every mount below is the benchmark's alone, and none reaches the machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mkdir(machineDev_.c_str(), 0755) != 0 ||
            ::mount("/dev", machineDev_.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            cleanUp();
            return false;
        }
        boundMachineDev_ = true;
        if (::mount("bench-dev", "/dev", "tmpfs", MS_NOSUID, "mode=755") != 0) {
            cleanUp();
            return false;
        }
        ownDev_ = true;
        // The machine's devices and folders (null, urandom, pts, shm...) stay where programs look for them.
        if (DIR* dir = ::opendir(machineDev_.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && name != "log")
                    if (::symlink((machineDev_ + "/" + name).c_str(), ("/dev/" + name).c_str()) != 0) {
                        ::closedir(dir);
                        cleanUp();
                        return false;
                    }
            }
            ::closedir(dir);
        }
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = address("/dev/log");
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            ::chmod("/dev/log", 0666) != 0) {
            if (fd >= 0)
                ::close(fd);
            cleanUp();
            return false;
        }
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
        if (pid_ > 0) {
            helpers().erase(std::remove(helpers().begin(), helpers().end(), pid_), helpers().end());
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = 0;
        }
        cleanUp();
    }

    void cleanUp() {
        if (ownDev_)
            ::umount2("/dev", MNT_DETACH);
        if (boundMachineDev_)
            ::umount2(machineDev_.c_str(), MNT_DETACH);
        ownDev_ = boundMachineDev_ = false;
        if (!folder_.empty()) {
            ::rmdir(machineDev_.c_str());
            ::rmdir(folder_.c_str());
            folder_.clear();
        }
    }

    Kind kind_ = Kind::None;
    std::string folder_, machineDev_;
    bool boundMachineDev_ = false, ownDev_ = false;
    pid_t pid_ = 0;
    Shared* shared_ = nullptr;
};

} // namespace Bench
