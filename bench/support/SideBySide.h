#pragma once
// What every benchmark shares: the program's path and its reference are timed by turns in one run (so both see
// the same machine load), each at least five times, and reported as min and median. The ratio is the median of
// the rounds' own ratios (program and reference of the same round, see alternate()), so a round the machine slowed
// for both weighs as one ratio, not as two stray times. Each result is one "@row" line that scripts/bench gathers
// into its table:
//   @row <TAB> path <TAB> program <TAB> reference <TAB> ratio <TAB> goal <TAB> met
//   <TAB> load <TAB> cores
// A row without a goal is for information and is never "no". load is the one-minute load average before and after
// the row; cores is each pinned core's idle share during the row and the share of their time that processes other
// than the benchmark's took (see measured()). A row whose cores stayed busy with other processes is judged by
// nothing: its met column says "busy".
//
// A case that must run in a fresh process runs this executable again with arguments of its own (runSelf), times
// itself there and prints the milliseconds on its last line.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

// A round of a side-by-side measurement: the samples taken in it carry its number, so that a row can pair the
// program's time with the reference's of the same round.
inline std::uint64_t newRound() {
    static std::uint64_t last = 0;
    return ++last;
}

struct Samples {
    std::vector<double> values;
    std::vector<std::uint64_t> rounds; // each value's round (newRound()), 0 for a value taken in none

    void add(double v, std::uint64_t round = 0) {
        values.push_back(v);
        rounds.push_back(round);
    }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double median() const {
        if (values.empty())
            return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // The p-th percentile by nearest rank: the smallest sample that at least p percent of the samples do not
    // exceed (the 95th of 41 samples is the third largest), so it is always a time that was measured.
    double percentile(double p) const {
        if (values.empty())
            return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const double rank = std::ceil(p / 100 * double(v.size()));
        return v[std::size_t(std::clamp(rank, 1.0, double(v.size()))) - 1];
    }
};

// Repetitions: the default, or BENCH_REPS when it asks for more (never fewer than five).
inline int reps(int fallback) {
    const char* env = std::getenv("BENCH_REPS");
    const int asked = env ? std::atoi(env) : 0;
    return std::max({5, fallback, asked});
}

// Runs program and reference by turns, `rounds` times each; which of the two goes first changes every round, so
// neither always runs on a cache or heap the other has just warmed. The two times of a round are paired (see
// pairedRatio()).
inline void alternate(int rounds, const std::function<double()>& program, const std::function<double()>& reference,
                      Samples& programMs, Samples& referenceMs) {
    for (int r = 0; r < rounds; ++r) {
        const std::uint64_t round = newRound();
        if (r % 2 == 0) {
            programMs.add(program(), round);
            referenceMs.add(reference(), round);
        } else {
            referenceMs.add(reference(), round);
            programMs.add(program(), round);
        }
    }
}

// a over b: the median of the ratios of the values taken in the same round, when every value of both has its
// partner; else (samples taken apart, as two rows' programs are) the ratio of the medians.
inline double pairedRatio(const Samples& a, const Samples& b) {
    Samples ratios;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const auto partner = std::find(b.rounds.begin(), b.rounds.end(), a.rounds[i]);
        if (a.rounds[i] == 0 || partner == b.rounds.end())
            break;
        ratios.add(a.values[i] / b.values[std::size_t(partner - b.rounds.begin())]);
    }
    if (ratios.values.empty() || ratios.values.size() != a.values.size() || a.values.size() != b.values.size())
        return a.median() / b.median();
    return ratios.median();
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
    // Every part may be left out from the end on (a row built in a benchmark names as many as it knows).
    Row(std::string path_ = {}, std::string program_ = {}, std::string reference_ = {}, double ratio_ = 0,
        Goal goal_ = Goal::None, double limit_ = 0, std::string load_ = {}, std::string cores_ = {})
        : path(std::move(path_)), program(std::move(program_)), reference(std::move(reference_)), ratio(ratio_),
          goal(goal_), limit(limit_), load(std::move(load_)), cores(std::move(cores_)) {}

    std::string path;
    std::string program;
    std::string reference;
    double ratio = 0;
    Goal goal = Goal::None;
    double limit = 0;

    std::string load;  // "before -> after", filled in by measured()
    std::string cores; // the pinned cores' idle shares and the others' share, filled in by measured()

    // Whether the row was measured while other processes kept its cores busy (measured() marks the cores column;
    // a row that copies that column from the row it shares a run with is marked with it).
    bool busy() const;
    // Whether the goal is judged at all: a row without one, or measured on busy cores, is not.
    bool judged() const { return goal != Goal::None && !busy(); }
    // True for a row that is not judged: its figures say nothing either way.
    bool met() const { return !judged() || (goal == Goal::AtMost ? ratio <= limit : ratio >= limit); }
    void print() const {
        const std::string goalText =
            goal == Goal::None ? "-" : format(goal == Goal::AtMost ? "<= %.2fx" : ">= %.2fx", limit);
        const char* metText = goal == Goal::None ? "-" : busy() ? "busy" : met() ? "yes" : "NO";
        std::printf("@row\t%s\t%s\t%s\t%.2fx\t%s\t%s\t%s\t%s\n", path.c_str(), program.c_str(), reference.c_str(),
                    ratio, goalText.c_str(), metText, load.empty() ? "-" : load.c_str(),
                    cores.empty() ? "-" : cores.c_str());
        std::fflush(stdout);
    }
};

// The one-minute load average of the machine now.
inline double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

// Processes that work for the benchmark without being its children (a display server, the print scheduler): their
// time on the pinned cores is the benchmark's own. BENCH_HELPER_PIDS (blank-separated) names more of them.
inline std::vector<pid_t>& helpers() {
    static std::vector<pid_t> pids = [] {
        std::vector<pid_t> out;
        if (const char* env = std::getenv("BENCH_HELPER_PIDS"))
            for (char* end = nullptr;; env = end) {
                const long pid = std::strtol(env, &end, 10);
                if (end == env)
                    break;
                out.push_back(pid_t(pid));
            }
        return out;
    }();
    return pids;
}

// Ends a helper the benchmark started (SIGTERM, then waits for it) and takes it off the helpers; pid becomes 0.
inline void endHelper(pid_t& pid) {
    if (pid <= 0)
        return;
    helpers().erase(std::remove(helpers().begin(), helpers().end(), pid), helpers().end());
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
}

// A process's processor time so far with that of the children it has waited for, in clock ticks; 0 when it has
// gone.
inline unsigned long long processTicks(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')'); // the name may hold blanks
    if (end == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::size_t at = end + 2;
    while (at < text.size() && fields.size() < 15) {
        const std::size_t next = text.find(' ', at);
        fields.push_back(text.substr(at, next - at));
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    if (fields.size() < 15)
        return 0;
    // utime, stime, cutime, cstime: fields 14 to 17 of the line, 12 to 15 after the name.
    unsigned long long sum = 0;
    for (int f = 11; f <= 14; ++f)
        sum += std::strtoull(fields[std::size_t(f)].c_str(), nullptr, 10);
    return sum;
}

// The cores this process may run on (scripts/bench pins it to two), their time from /proc/stat, and the time the
// benchmark itself (this process, its children, its helpers) has taken so far, all in clock ticks.
struct CoreTimes {
    std::vector<int> cores;
    std::vector<unsigned long long> idle, total;
    unsigned long long ours = 0;

    static CoreTimes now() {
        CoreTimes t;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set))
                    t.cores.push_back(c);
        t.idle.assign(t.cores.size(), 0);
        t.total.assign(t.cores.size(), 0);
        std::ifstream in("/proc/stat");
        std::string name;
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
                continue;
            const int core = std::atoi(line.c_str() + 3);
            const auto it = std::find(t.cores.begin(), t.cores.end(), core);
            if (it == t.cores.end())
                continue;
            const std::size_t k = std::size_t(it - t.cores.begin());
            // user nice system idle iowait irq softirq steal
            const char* p = line.c_str() + line.find(' ');
            for (int field = 0; field < 8; ++field) {
                char* next = nullptr;
                const unsigned long long v = std::strtoull(p, &next, 10);
                p = next;
                t.total[k] += v;
                if (field == 3 || field == 4)
                    t.idle[k] += v;
            }
        }
        t.ours = processTicks("self");
        for (const pid_t pid : helpers())
            t.ours += processTicks(std::to_string(pid));
        return t;
    }
};

// Processes other than the benchmark's may take at most this share of the pinned cores' time during a row.
constexpr double kOthersAtMost = 0.10;

// The end of the cores column of a row whose cores never settled.
constexpr const char* kBusyMark = " (busy)";

inline bool Row::busy() const {
    const std::size_t n = std::strlen(kBusyMark);
    return cores.size() >= n && cores.compare(cores.size() - n, n, kBusyMark) == 0;
}

// What the pinned cores did between two samples: each one's idle share, and the share of their time that
// processes other than the benchmark's took.
struct CoreUse {
    std::vector<double> idleShare;
    double othersShare = 0;
    // /proc/stat counts in ticks of 10 ms: a row shorter than a few of them cannot be told idle or busy.
    bool sampled = false;

    static CoreUse between(const CoreTimes& a, const CoreTimes& b) {
        CoreUse use;
        unsigned long long total = 0, busy = 0;
        for (std::size_t k = 0; k < a.cores.size() && k < b.cores.size(); ++k) {
            const unsigned long long t = b.total[k] - a.total[k], idle = b.idle[k] - a.idle[k];
            use.idleShare.push_back(t ? double(idle) / double(t) : 1.0);
            total += t;
            busy += t - idle;
        }
        const double ours = double(b.ours - a.ours);
        use.othersShare = total ? std::max(0.0, (double(busy) - ours) / double(total)) : 0;
        use.sampled = total >= 5 * a.cores.size();
        return use;
    }

    bool busy() const { return sampled && othersShare > kOthersAtMost; }

    std::string text(const std::vector<int>& cores) const {
        if (!sampled)
            return "row under 50 ms: not sampled";
        std::string out = "idle";
        for (std::size_t k = 0; k < idleShare.size() && k < cores.size(); ++k)
            out += format(" %.0f%%", 100 * idleShare[k]) + "@cpu" + std::to_string(cores[k]);
        return out + format(", others %.0f%%", 100 * othersShare);
    }
};

// Measures a row (make() times program and reference and answers the row), notes the load average and the pinned
// cores' time before and after, and measures it again when the load moved by more than half of where it began or
// when other processes took more than a tenth of the cores' time during it (at most `tries` times in all: a
// machine that never settles still gets its row, marked as such; a row whose cores stayed busy is not judged, as
// its figures measure the others as much as the program). Prints the row.
template <class F> Row measured(F&& make, int tries = 3) {
    Row row;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const double before = loadAverage();
        const CoreTimes coresBefore = CoreTimes::now();
        row = make();
        const CoreUse use = CoreUse::between(coresBefore, CoreTimes::now());
        const double after = loadAverage();
        row.load = format("%.1f -> %.1f", before, after);
        row.cores = use.text(coresBefore.cores);
        const bool steadyLoad = std::abs(after - before) <= 0.5 * std::max(before, 0.5);
        const bool coresFree = !use.busy();
        if (steadyLoad && coresFree)
            break;
        if (attempt < tries)
            std::fprintf(stderr, "%s during \"%s\": measuring it again\n",
                         coresFree ? ("load moved " + row.load).c_str() : ("cores busy, " + row.cores).c_str(),
                         row.path.c_str());
        else
            row.load += steadyLoad ? "" : " (unsteady)", row.cores += coresFree ? "" : kBusyMark;
    }
    row.print();
    return row;
}

// Time against time: program over reference, the median of the rounds' ratios (pairedRatio()).
inline Row timeRow(std::string path, const Samples& program, const Samples& reference, Goal goal = Goal::None,
                   double limit = 0) {
    return {std::move(path), msText(program), msText(reference), pairedRatio(program, reference), goal, limit, {}};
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

// The same for a goal on the 95th percentile (at most one sample in twenty over the budget): the ratio is the
// 95th percentile over the budget. The program column shows it before the median and the minimum.
inline Row budgetRow95(std::string path, const Samples& program, double budgetMs) {
    const double p95 = program.percentile(95);
    return {std::move(path),
            format(p95 < 10 ? "p95 %.3f ms" : "p95 %.1f ms", p95) + " (median " +
                format(program.median() < 10 ? "%.3f" : "%.1f", program.median()) +
                format(program.min() < 10 ? ", min %.3f)" : ", min %.1f)", program.min()) +
                format(", %.0f samples", double(program.values.size())),
            format("budget %.1f ms", budgetMs),
            p95 / budgetMs,
            Goal::AtMost,
            1.0,
            {}};
}

// Throughput against throughput: megabytes (10^6 bytes) per second at the median times; the ratio is the
// program's rate over the reference's, the median of the rounds' ratios (pairedRatio()).
inline Row rateRow(std::string path, double bytes, const Samples& program, const Samples& reference,
                   Goal goal = Goal::None, double limit = 0) {
    const auto rate = [bytes](const Samples& s) {
        return format("%.1f MB/s (%.1f ms)", bytes / 1e3 / s.median(), s.median());
    };
    return {std::move(path), rate(program), rate(reference), pairedRatio(reference, program), goal, limit, {}};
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
