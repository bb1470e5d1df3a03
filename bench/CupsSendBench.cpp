// Sending a 10 MB job to a raw CUPS queue on the private scheduler (scripts/bench starts one and sets
// CUPS_SERVER), whose device is a listener in this process: the program's send path (Send_onthread, which
// returns once lp has handed the job over) beside lp fed the same bytes through a pipe ("cat file | lp -d Q"),
// which is how the program hands lp a job and so its floor. Every job must arrive whole at the listener. The
// delivery (until the device has the last byte) and lp reading a file instead of a pipe are shown for
// information.
#include "bench/support/SideBySide.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "platform/Settings.h"
#include "support/CupsQueue.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <fstream>

namespace {

constexpr qsizetype kJobBytes = 10'000'000;

QString makeJob() {
    QString job = QStringLiteral("IN;");
    job.reserve(kJobBytes + 64);
    for (int i = 0; job.size() < kJobBytes - 4; ++i)
        job += QStringLiteral("PU%1,%2;PD%3,%4;").arg(i % 20000).arg(i % 12000).arg(i % 20000 + 250).arg(i % 12000);
    return job + QStringLiteral("PU;");
}

// Starts a program with its standard input from a file (inFile) or a descriptor (in), its output to a descriptor
// (out) or thrown away.
pid_t spawn(std::vector<std::string> all, const char* inFile, int in, int out) {
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inFile)
        posix_spawn_file_actions_addopen(&actions, 0, inFile, O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + all[0]);
    return pid;
}

// Waits for the programs; true when all of them ended with exit code 0.
bool allSucceeded(std::initializer_list<pid_t> pids) {
    bool ok = true;
    for (const pid_t pid : pids) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// lp with its standard input read from a file.
double lpFromFile(const std::string& lp, const std::string& queue, const std::string& file) {
    const auto start = Bench::Clock::now();
    const bool ok = allSucceeded({spawn({lp, "-d", queue}, file.c_str(), -1, -1)});
    const double ms = Bench::msSince(start);
    if (!ok)
        throw std::runtime_error("lp failed");
    return ms;
}

// The same file fed to lp through a pipe by cat ("cat file | lp -d Q"): what reading the job from a pipe costs
// lp, whoever writes it. Until lp has it, as above.
double lpThroughPipe(const std::string& lp, const std::string& queue, const std::string& file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    const auto start = Bench::Clock::now();
    const pid_t cat = spawn({"/bin/cat"}, file.c_str(), -1, fds[1]);
    const pid_t lpPid = spawn({lp, "-d", queue}, nullptr, fds[0], -1);
    ::close(fds[0]);
    ::close(fds[1]);
    const bool ok = allSucceeded({cat, lpPid});
    const double ms = Bench::msSince(start);
    if (!ok)
        throw std::runtime_error("cat | lp failed");
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString why;
    if (!CupsQueue::available(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    CupsQueue queue;
    if (!queue.create()) {
        std::fprintf(stderr, "%s\n", qPrintable(queue.error()));
        return 1;
    }

    const QString job = makeJob();
    const QByteArray bytes = job.toUtf8() + '\n'; // what lp must deliver: the job and a line feed
    QTemporaryDir scratch;
    const std::string file = scratch.filePath(QStringLiteral("job.plt")).toStdString();
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());

    auto cutter = std::make_shared<Cutter>(QString(), QString());
    cutter->CUPS = true;
    cutter->QueName = queue.name();
    cutter->DeviceName = QStringLiteral("Bench cutter");
    CutterUtilities::mycutter = cutter;
    CutterUtilities::CUPS = true;
    CutterUtilities::EnableFilters = false; // the send alone: shaping has a benchmark of its own
    Module1::SendAccess = std::make_shared<QSemaphore>(1);

    const auto arrived = [&](Bench::Clock::time_point start, Bench::Samples& into, const char* who) {
        const QByteArray got = queue.waitForJob(120000);
        into.add(Bench::msSince(start));
        queue.forgetJobs();
        if (got != bytes)
            throw std::runtime_error(std::string(who) + ": the device got " + std::to_string(got.size()) +
                                     " bytes that differ from the job's " + std::to_string(bytes.size()));
    };
    const std::string lpPath = Settings::get().lpPath.toStdString(), queueName = queue.name().toStdString();
    const auto programSend = [&](Bench::Samples& arrivedMs) {
        const auto start = Bench::Clock::now();
        const QString status = CutterUtilities::Send_onthread(job);
        const double ms = Bench::msSince(start);
        if (!status.startsWith(QLatin1String("sent: ")) || status.size() != job.size() + 6 || !status.endsWith(job))
            throw std::runtime_error("the send failed: " + status.left(200).toStdString());
        arrived(start, arrivedMs, "the program");
        return ms;
    };
    const auto piped = [&](Bench::Samples& arrivedMs) {
        const auto start = Bench::Clock::now();
        const double ms = lpThroughPipe(lpPath, queueName, file);
        arrived(start, arrivedMs, "cat | lp");
        return ms;
    };
    const auto fromFile = [&](Bench::Samples& arrivedMs) {
        const auto start = Bench::Clock::now();
        const double ms = lpFromFile(lpPath, queueName, file);
        arrived(start, arrivedMs, "lp");
        return ms;
    };
    // The goal: the program hands lp the job through a pipe, so lp reading a pipe is its floor.
    Bench::Samples sendArrived, pipeArrived;
    Bench::measured([&] {
        Bench::Samples send, pipe;
        sendArrived = pipeArrived = Bench::Samples();
        Bench::alternate(
            Bench::reps(7), [&] { return programSend(sendArrived); }, [&] { return piped(pipeArrived); }, send, pipe);
        return Bench::rateRow("CUPS send 10 MB, until lp has it, vs cat file | lp -d Q", double(bytes.size()), send,
                              pipe, Bench::Goal::AtLeast, 0.95);
    });
    Bench::measured([&] {
        return Bench::rateRow("CUPS send 10 MB, until the device has it, vs cat file | lp -d Q", double(bytes.size()),
                              sendArrived, pipeArrived);
    });
    // lp reading from a pipe, beside lp reading the file: what the pipe costs lp, whoever writes it.
    Bench::measured([&] {
        Bench::Samples pipe, lp, ignored;
        Bench::alternate(
            Bench::reps(7), [&] { return piped(ignored); }, [&] { return fromFile(ignored); }, pipe, lp);
        return Bench::rateRow("CUPS send floor: cat file | lp -d Q, vs lp -d Q < file", double(bytes.size()), pipe, lp);
    });
    CutterUtilities::mycutter.reset();
    return 0;
}
