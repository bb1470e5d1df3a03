#pragma once
// What every benchmark shares: the program's path and its reference are timed by turns in one run (so both see
// the same machine load), each at least five times, and reported as min and median with the ratio of the
// medians. Each result is one "@row" line that scripts/bench gathers into its table:
//   @row <TAB> path <TAB> program <TAB> reference <TAB> ratio <TAB> goal <TAB> met
// A row without a goal is for information and is never "no".
//
// A case that must run in a fresh process runs this executable again with arguments of its own (runSelf), times
// itself there and prints the milliseconds on its last line.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class F> double timeMs(F&& f) {
    const auto start = Clock::now();
    f();
    return msSince(start);
}

// Keeps a computed value alive so the optimiser cannot drop the work that made it.
template <class T> inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

struct Samples {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double median() const {
        if (values.empty())
            return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

// Repetitions: the default, or BENCH_REPS when it asks for more (never fewer than five).
inline int reps(int fallback) {
    const char* env = std::getenv("BENCH_REPS");
    const int asked = env ? std::atoi(env) : 0;
    return std::max({5, fallback, asked});
}

// Runs program and reference by turns, `rounds` times each; which of the two goes first changes every round, so
// neither always runs on a cache or heap the other has just warmed.
inline void alternate(int rounds, const std::function<double()>& program, const std::function<double()>& reference,
                      Samples& programMs, Samples& referenceMs) {
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            programMs.add(program());
            referenceMs.add(reference());
        } else {
            referenceMs.add(reference());
            programMs.add(program());
        }
    }
}

inline std::string format(const char* pattern, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// "12.3 ms (min 11.9)"
inline std::string msText(const Samples& s) {
    return format(s.median() < 10 ? "%.3f ms (min %.3f)" : "%.1f ms (min %.1f)", s.median(), s.min());
}

enum class Goal { None, AtMost, AtLeast };

struct Row {
    std::string path;
    std::string program;
    std::string reference;
    double ratio = 0;
    Goal goal = Goal::None;
    double limit = 0;

    std::string load; // "before -> after", filled in by measured()

    bool met() const { return goal == Goal::None || (goal == Goal::AtMost ? ratio <= limit : ratio >= limit); }
    void print() const {
        const std::string goalText =
            goal == Goal::None ? "-" : format(goal == Goal::AtMost ? "<= %.2fx" : ">= %.2fx", limit);
        const char* metText = goal == Goal::None ? "-" : (met() ? "yes" : "NO");
        std::printf("@row\t%s\t%s\t%s\t%.2fx\t%s\t%s\t%s\n", path.c_str(), program.c_str(), reference.c_str(), ratio,
                    goalText.c_str(), metText, load.empty() ? "-" : load.c_str());
        std::fflush(stdout);
    }
};

// The one-minute load average of the machine now.
inline double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

// Measures a row (make() times program and reference and answers the row), notes the load average before and
// after, and measures it again when the load moved by more than half of where it began (at most `tries` times in
// all: a machine that never settles still gets its row, with the load that shows it). Prints the row.
template <class F> Row measured(F&& make, int tries = 3) {
    Row row;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const double before = loadAverage();
        row = make();
        const double after = loadAverage();
        row.load = format("%.1f -> %.1f", before, after);
        const bool steady = std::abs(after - before) <= 0.5 * std::max(before, 0.5);
        if (steady)
            break;
        if (attempt < tries)
            std::fprintf(stderr, "load moved %.1f -> %.1f during \"%s\": measuring it again\n", before, after,
                         row.path.c_str());
        else
            row.load += " (unsteady)";
    }
    row.print();
    return row;
}

// Time against time: ratio of the medians, program over reference.
inline Row timeRow(std::string path, const Samples& program, const Samples& reference, Goal goal = Goal::None,
                   double limit = 0) {
    return {
        std::move(path), msText(program), msText(reference), program.median() / reference.median(), goal, limit, {}};
}

// Time against a fixed budget (a frame of 16 ms, say): the ratio is the median over the budget, so a goal of
// at most 1.00x keeps the median within it. The reference column names the budget.
inline Row budgetRow(std::string path, const Samples& program, double budgetMs) {
    return {std::move(path),
            msText(program),
            format("budget %.1f ms", budgetMs),
            program.median() / budgetMs,
            Goal::AtMost,
            1.0,
            {}};
}

// Throughput against throughput: megabytes (10^6 bytes) per second at the median times; the ratio is the
// program's rate over the reference's.
inline Row rateRow(std::string path, double bytes, const Samples& program, const Samples& reference,
                   Goal goal = Goal::None, double limit = 0) {
    const auto rate = [bytes](const Samples& s) {
        return format("%.1f MB/s (%.1f ms)", bytes / 1e3 / s.median(), s.median());
    };
    return {std::move(path), rate(program), rate(reference), reference.median() / program.median(), goal, limit, {}};
}

struct Ran {
    int status = -1; // the exit code; -1 when it did not start or did not end normally
    std::string out;
    long maxRssKiB = 0; // the child's peak resident memory
};

// Runs a program (argument vector, no shell) with input on its standard input, collecting its standard output.
inline Ran run(const std::string& program, const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Ran ran;
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(in[1]);
        return ran;
    }
    // Small inputs only (a script): they fit the pipe, so writing first cannot block on the child's output.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(in[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            ran.out.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ran.maxRssKiB = usage.ru_maxrss;
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// A field of this process's /proc status in KiB ("VmRSS", "VmHWM"); 0 when it is missing.
inline long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// The last line of a text, without trailing blanks.
inline std::string lastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const std::size_t lineStart = text.rfind('\n');
    return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

// Runs this executable again with args and answers the number on the last line it printed (a time in ms).
// Stops the benchmark when the child fails: a figure from a broken run would be a lie.
inline double runSelf(const std::vector<std::string>& args, Ran* details = nullptr) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this benchmark's executable");
    self[n] = 0;
    Ran ran = run(self, args);
    const std::string last = lastLine(ran.out);
    if (ran.status != 0 || last.empty())
        throw std::runtime_error("a fresh-process run failed: " + args.front() + " " + ran.out);
    if (details)
        *details = ran;
    return std::strtod(last.c_str(), nullptr);
}

// A fixed seed: the same shuffles every run.
inline std::mt19937& random() {
    static std::mt19937 generator(20240917);
    return generator;
}

} // namespace Bench
