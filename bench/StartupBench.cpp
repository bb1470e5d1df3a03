// Start-up: the time from starting the program to the first pixels of its main window at the display, with 50,000
// vehicles in the local table and every server address refusing connections, beside a plain Qt Widgets window with
// a menu bar and a line of text, linked against nothing of ours and started the same way (fresh process, the same
// preloaded probe, which reports the moment the first paint has reached the display and ends the process). That
// window loads a font and draws text as the program's window must: the floor the program's own work is measured
// over. An empty window, which draws no text and so loads no font, is a row for information.
// All start at a virtual display of the benchmark's own, as on a user's screen: the window is mapped, exposed and
// painted there. Where no display can be started they start offscreen, where the loader is most of a plain
// window's start; those rows say so and carry no goal.
// The user has accepted the licence agreement, as on every start but the first; the start that still shows the
// licence window over the main window is a row of its own.
#include "bench/support/SideBySide.h"
#include "bench/support/VirtualDisplay.h"
#include "data/App.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

namespace {

constexpr int kVehicles = 50000;

// A loopback port nobody listens on: connections to it are refused at once.
int refusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no loopback port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& overrides) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (!overrides.count(name))
                entries_.push_back(entry);
        }
        for (const auto& [name, value] : overrides)
            entries_.push_back(name + '=' + value);
        for (std::string& e : entries_)
            pointers_.push_back(e.data());
        pointers_.push_back(nullptr);
    }
    char** envp() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// The descriptor a started window reports the moment of its first pixels on (BENCH_FIRST_PAINT_FD).
constexpr int kReportFd = 3;

// Wall-clock time from the start of the program to its first pixels at the display, as the probe reports them just
// before it ends the process. The process's own end (its memory handed back) comes after what the user sees and
// is not counted.
double startToPaint(const std::string& program, Environment& env, std::string argument = {}) {
    std::string arg0 = program;
    char* argv[] = {arg0.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the first paint's report");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // the offscreen platform's notes
    posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
    pid_t pid = 0;
    const auto start = Bench::Clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned != 0) {
        ::close(report[0]);
        throw std::runtime_error("cannot start " + program);
    }
    std::string text;
    char buffer[64];
    // Up to the line's end: a child the program starts may hold the descriptor open for a while after.
    for (ssize_t n; text.find('\n') == std::string::npos && (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        throw std::runtime_error(program + " did not reach its first paint (status " + std::to_string(status) + ")");
    // The probe's steady clock is this one: the same clock of the same machine.
    const Bench::Clock::time_point pixels{std::chrono::nanoseconds(std::strtoll(text.c_str(), nullptr, 10))};
    return std::chrono::duration<double, std::milli>(pixels - start).count();
}

void fillVehicles(const QString& dataFolder) {
    const QStringList files = QDir(dataFolder).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    if (files.size() != 1)
        throw std::runtime_error("the program made no database in " + dataFolder.toStdString());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(QDir(dataFolder).filePath(files[0]));
        if (!db.open() || !db.transaction())
            throw std::runtime_error("cannot open the program's database");
        QSqlQuery q(db);
        q.exec(QStringLiteral("DELETE FROM Vehicle"));
        q.prepare(QStringLiteral(
            "INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) VALUES (?, ?, ?, ?, ?, ?)"));
        static const char* types[] = {"Tint", "Shield", "Custom"};
        static const char* makes[] = {"Honda", "Ford", "Kia", "Tesla", "Talvery", "Toyota", "Mazda"};
        for (int i = 0; i < kVehicles; ++i) {
            q.addBindValue(QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Model %1").arg(i % 977));
            q.addBindValue(QString::fromLatin1(types[i % 3]));
            q.addBindValue(QString::fromLatin1(makes[i % 7]));
            q.addBindValue(QString::number(1990 + i % 30));
            q.addBindValue(QString::number(2000 + i % 25));
            if (!q.exec())
                throw std::runtime_error("cannot insert a vehicle");
        }
        q.finish();
        if (!db.commit())
            throw std::runtime_error("cannot store the vehicles");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

// The preferences file the program leaves after the user accepted the agreement on a fresh start (no cutter, the
// Simple mode, nothing refreshed yet), named and laid out as the program writes it.
void writeAcceptedPreferences(const QString& dataFolder) {
    const nlohmann::json prefs = {{"PREF_CutterPort", ""}, {"PREF_Advanced", "Simple"}, {"EulaAccepted", "Accepted"},
                                  {"UpgradeCheck", ""},    {"FilterCheck", ""},         {"CalibrationCheck", ""}};
    const QString name = App::AppNameFromExecutableName(QFileInfo(QStringLiteral(SORBANE_EXECUTABLE)).fileName());
    QFile file(QDir(dataFolder).filePath(name + QStringLiteral(".json")));
    const std::string text = prefs.dump();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.flush())
        throw std::runtime_error("cannot write the preferences file " + file.fileName().toStdString());
}

// A copy of a folder's files (the data folder holds no subfolders that matter here).
void copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        throw std::runtime_error("cannot make " + to.toStdString());
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            throw std::runtime_error("cannot copy " + name.toStdString());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make the runtime folder");
    const std::string server = "https://127.0.0.1:" + std::to_string(refusingPort());
    std::map<std::string, std::string> vars{
        {"HOME", home.path().toStdString()},
        {"XDG_DATA_HOME", data.toStdString()},
        {"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toStdString()},
        {"XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toStdString()},
        {"XDG_RUNTIME_DIR", runtime.toStdString()},
        {"SORBANE_SETTINGS", home.filePath(QStringLiteral("no-settings.json")).toStdString()},
        {"SORBANE_FILE_SERVER_URL", server},
        {"SORBANE_DATA_API_URL", server},
        {"SORBANE_UPDATE_HOST_URL", server},
        {"SORBANE_VENDOR_LIST_URL", server},
        {"LD_PRELOAD", BENCH_FIRST_PAINT_PROBE},
        {"BENCH_FIRST_PAINT_FD", std::to_string(kReportFd)},
    };
    const Bench::VirtualDisplay display;
    if (display) {
        vars["QT_QPA_PLATFORM"] = "xcb";
        vars["DISPLAY"] = display.name();
    } else {
        vars["QT_QPA_PLATFORM"] = "offscreen";
    }
    const std::string where = display ? ", at a virtual display" : ", offscreen (no virtual display)";
    vars["BENCH_FIRST_PAINT"] = "WindowMain";
    Environment programEnv(vars);
    vars["BENCH_FIRST_PAINT"] = "EmptyWindow";
    Environment windowEnv(vars);

    // The first start makes the data folder and the database; then the vehicles go in.
    startToPaint(SORBANE_EXECUTABLE, programEnv);
    const QStringList folders = QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (folders.size() != 1)
        throw std::runtime_error("the program made no data folder");
    const QString dataFolder = QDir(data).filePath(folders[0]);
    fillVehicles(dataFolder);
    // The same data without an accepted agreement, for the start that shows the licence window.
    const QString licenceData = home.filePath(QStringLiteral("licence-data"));
    copyFolder(dataFolder, QDir(licenceData).filePath(folders[0]));
    writeAcceptedPreferences(dataFolder);
    vars["BENCH_FIRST_PAINT"] = "WindowMain";
    vars["XDG_DATA_HOME"] = licenceData.toStdString();
    Environment licenceEnv(vars);

    Bench::Samples program, plain, empty, licence;
    const Bench::Row main = Bench::measured([&] {
        program = plain = empty = licence = Bench::Samples();
        // Starts spread by several milliseconds on a shared machine (the host takes cores from the guest at any
        // moment): the medians need more rounds than a run inside one process does to settle.
        for (int r = 0; r < Bench::reps(21); ++r) {
            // Every start of a round is paired with the others of that round: each row's ratio is the median of the
            // rounds' ratios.
            const std::uint64_t round = Bench::newRound();
            // The goal's two by turns, each first every other round: neither always starts on the other's warm
            // caches.
            if (r % 2 == 0)
                program.add(startToPaint(SORBANE_EXECUTABLE, programEnv), round);
            plain.add(startToPaint(BENCH_EMPTY_WINDOW, windowEnv, "furnished"), round);
            if (r % 2 != 0)
                program.add(startToPaint(SORBANE_EXECUTABLE, programEnv), round);
            licence.add(startToPaint(SORBANE_EXECUTABLE, licenceEnv), round);
            empty.add(startToPaint(BENCH_EMPTY_WINDOW, windowEnv), round);
        }
        return Bench::timeRow("start to main window's first pixels, 50,000 vehicles, servers refusing" + where +
                                  ", vs a plain window with a menu bar and a line of text",
                              program, plain, display ? Bench::Goal::AtMost : Bench::Goal::None, 1.2);
    });
    // Where the floor is: the plain window against an empty one (what a font and a line of text cost any window),
    // the program against the empty window, and the first start, before the agreement is accepted, with the licence
    // window over the main window. Same runs as above.
    for (Bench::Row row :
         {Bench::timeRow("start: the plain window with a menu bar and a line of text" + where + ", vs an empty window",
                         plain, empty),
          Bench::timeRow("start: the program" + where + ", vs an empty window", program, empty),
          Bench::timeRow("start with the licence window (agreement not yet accepted)" + where +
                             ", vs the plain window with a menu bar and a line of text",
                         licence, plain)}) {
        row.load = main.load;
        row.cores = main.cores;
        row.print();
    }
    return 0;
}
