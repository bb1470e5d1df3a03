#pragma once
// A virtual X display (Xvfb) of the benchmark's own, for measuring windows as a user's display shows them: the
// window is mapped, exposed, painted and its pixels sent to the server. Xvfb picks a free display number itself
// (-displayfd), so several runs on one machine do not meet. Without Xvfb (or when it does not come up within a
// few seconds) there is no display, and a benchmark measures offscreen and says so in its rows.
// BENCH_DISPLAY=offscreen skips the display.
#include "bench/support/SideBySide.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Bench {

class VirtualDisplay {
public:
    VirtualDisplay() {
        const char* asked = std::getenv("BENCH_DISPLAY");
        if (asked && std::strcmp(asked, "offscreen") == 0)
            return;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::string program;
        for (std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"; program.empty();) {
            const std::size_t colon = dirs.find(':');
            const std::string candidate = dirs.substr(0, colon) + "/Xvfb";
            if (::access(candidate.c_str(), X_OK) == 0)
                program = candidate;
            if (colon == std::string::npos)
                break;
            dirs.erase(0, colon + 1);
        }
        std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                      "-screen",   "0",          "1920x1200x24",
                                      "-nolisten", "tcp",        "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = program.empty() ? -1 : ::fork();
        if (pid_ == 0) {
            // The server ends with the benchmark, however the benchmark ends, and writes nothing to its output.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(fds[0]);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            pid_ = 0;
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it listens.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (number.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0)
                break;
            number.append(c, std::size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return;
        }
        name_ = ":";
        name_.append(number, 0, number.find('\n'));
        helpers().push_back(pid_); // the server draws for the benchmark: its time on the cores is the benchmark's
    }
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty without a display.
    const std::string& name() const { return name_; }
    explicit operator bool() const { return !name_.empty(); }

    // Points the Qt application this process makes next at the display, or offscreen without one.
    void useForQt() const {
        ::setenv("QT_QPA_PLATFORM", name_.empty() ? "offscreen" : "xcb", 1);
        if (!name_.empty())
            ::setenv("DISPLAY", name_.c_str(), 1);
    }

private:
    void stop() {
        endHelper(pid_);
        name_.clear();
    }

    pid_t pid_ = 0;
    std::string name_;
};

} // namespace Bench
