// Importing a 100,000-row vehicle list, beside the sqlite3 tool importing the same rows as CSV into a table of the
// same shape: its delete, import and a count of the rows in one transaction, as ours. Both run as whole processes
// that write a database file with SQLite's default settings, and both are measured the same way: the time of the
// process, and its peak resident memory through GNU time.
//
// Ours runs the program's own paths in a process of its own, with the program's database in a data folder of the
// benchmark's (the program's file name in it):
//  - for the time: the list's file read whole into one buffer, as a download leaves its body, then the program's
//    import of that buffer (Module1::UPD_DB_ImportVehiclesSQLNew), beside sqlite3 reading its file;
//  - for the memory: the program's refresh of the vehicle list (Module1::UPD_VEH_VehiclesNew), which downloads
//    "Vehicles.mer" from the stand-in file server (run by this benchmark, in its own process) and imports the body
//    it holds in memory as one buffer: the peak holds the download's buffer and the import over it. What the list
//    adds is that peak less the same refresh of a one-row list, so the connection and the start are in both.
//
// Rows: the time; the refresh with its download, for information; the whole process's peak beside sqlite3's;
// what the list and its import add to the program's peak against the list's size; the size of the database file
// each leaves.
#include "bench/support/SideBySide.h"
#include "data/App.h"
#include "fakeservice/FakeService.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "refresh/Refresh.h"
#include "service/HTTP.h"
#include "service/MerImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstring>

namespace {

constexpr int kRows = 100000;
constexpr int kMemorySamples = 5;

struct Row {
    QString id, model, type, make, start, stop;
};

Row row(int i) {
    static const char* types[] = {"Tint", "Shield", "Custom"};
    static const char* makes[] = {"Honda", "Ford", "Kia", "Tesla", "Talvery", "Toyota", "Mazda"};
    return {QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("Model %1, %2 Door Driver's Side").arg(i % 977).arg(2 + i % 3),
            QString::fromLatin1(types[i % 3]),
            QString::fromLatin1(makes[i % 7]),
            QString::number(1990 + i % 30),
            i % 11 == 0 ? QString() : QString::number(2000 + i % 25)};
}

QByteArray merText(int rows = kRows) {
    QString text = QStringLiteral("ModelID, Model, Type, Make, Year_Start, Year_Stop");
    for (int i = 0; i < rows; ++i) {
        const Row r = row(i);
        text += QStringLiteral("\r\"%1\",\"%2\",\"%3\",\"%4\",\"%5\",\"%6\"")
                    .arg(r.id, r.model, r.type, r.make, r.start, r.stop);
    }
    return (text + u'\r').toUtf8();
}

QByteArray csvText() {
    QByteArray out;
    auto field = [](const QString& v) {
        QByteArray b = v.toUtf8();
        return b.contains(',') || b.contains('"') ? '"' + b.replace("\"", "\"\"") + '"' : b;
    };
    for (int i = 0; i < kRows; ++i) {
        const Row r = row(i);
        out += field(r.id) + ',' + field(r.model) + ',' + field(r.type) + ',' + field(r.make) + ',' + field(r.start) +
               ',' + field(r.stop) + '\n';
    }
    return out;
}

// The program's two tables, as its database creates them.
const char* kSchema[] = {
    "CREATE TABLE Import (f1 TEXT,f2 TEXT,f3 TEXT,f4 TEXT,f5 TEXT,f6 TEXT,f7 TEXT,f8 TEXT,f9 TEXT,f10 TEXT,f11 "
    "TEXT,f12 TEXT,f13 TEXT,f14 TEXT,f15 TEXT,f16 TEXT,f17 TEXT,f18 TEXT,f19 TEXT,f20 TEXT,f21 TEXT,f22 TEXT,f23 "
    "TEXT,f24 TEXT,f25 TEXT,f26 TEXT,f27 TEXT,f28 TEXT,f29 TEXT,f30 TEXT,f31 TEXT,f32 TEXT,f33 TEXT,f34 TEXT,f35 "
    "TEXT,f36 TEXT,f37 TEXT,f38 TEXT,f39 TEXT,f40 TEXT);",
    "CREATE TABLE Vehicle (ModelID TEXT,Model TEXT,Type TEXT,Make TEXT,Year_Start TEXT,Year_Stop TEXT);",
};

// Runs statements on a database file through a connection of its own; answers the last row, its columns joined
// by "|".
QString onFile(const QString& path, const QStringList& statements) {
    QString answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error("cannot open the database");
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                throw std::runtime_error("statement failed: " + sql.toStdString());
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i)
                    cells << q.value(i).toString();
                answer = cells.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return answer;
}

void createSchema(const QString& path) {
    QFile::remove(path);
    QStringList statements;
    for (const char* sql : kSchema)
        statements << QString::fromLatin1(sql);
    onFile(path, statements);
}

// What a table holds, in figures that differ when any value is stored otherwise.
QString contentSummary(const QString& path) {
    return onFile(path, {QStringLiteral("SELECT count(*), sum(length(ModelID)), sum(length(Model)), "
                                        "sum(length(Type)), sum(length(Make)), sum(length(Year_Start)), "
                                        "sum(length(Year_Stop)), sum(typeof(Year_Stop) = 'text'), min(Model), "
                                        "max(Model), max(ModelID) FROM Vehicle")});
}

// who is null when the table must be empty.
void checkRows(const QString& count, const char* who, int rows = kRows) {
    if (!who) {
        if (count != QStringLiteral("0"))
            throw std::runtime_error("a run without the import left rows");
        return;
    }
    if (count != QString::number(rows))
        throw std::runtime_error(std::string(who) + " stored " + count.toStdString() + " rows");
}

std::string reference(const QString& csv, bool import) {
    return "BEGIN;\nDELETE FROM Vehicle;\n" + (import ? ".import --csv " + csv.toStdString() + " Vehicle\n" : "") +
           "SELECT count(*) FROM Vehicle;\nCOMMIT;\n";
}

struct Process {
    double ms = 0;
    long peakKiB = 0;
};

// Runs a program under GNU time, which reports the peak resident memory of the program alone (a child started
// straight from this process would inherit this process's high-water mark across its exec).
Process measure(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                const QString& peakFile, Bench::Ran& ran) {
    std::vector<std::string> all{"-f", "%M", "-o", peakFile.toStdString(), program};
    all.insert(all.end(), args.begin(), args.end());
    const auto start = Bench::Clock::now();
    ran = Bench::run("/usr/bin/time", all, input);
    const double ms = Bench::msSince(start);
    QFile f(peakFile);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no peak memory from " + program);
    return {ms, f.readAll().trimmed().toLong()};
}

// sqlite3 as a whole process; without the import it only opens the file, empties the table and counts.
Process runSqlite3(const QString& path, const QString& csv, bool import = true) {
    Bench::Ran ran;
    const Process p =
        measure("/usr/bin/sqlite3", {path.toStdString()}, reference(csv, import), path + QStringLiteral(".peak"), ran);
    if (ran.status != 0)
        throw std::runtime_error("sqlite3 failed: " + ran.out);
    checkRows(QString::fromStdString(Bench::lastLine(ran.out)), import ? "sqlite3" : nullptr);
    return p;
}

// The program's database in a data folder of the benchmark's: the file the program opens there, its two tables
// made.
struct ProgramData {
    QString home;     // what XDG_DATA_HOME names
    QString database; // the program's database file under it
};
ProgramData programData(const QString& home) {
    qputenv("XDG_DATA_HOME", home.toLocal8Bit());
    const ProgramData data{home, QDir(App::AppDataFolderCheck()).filePath(App::dn())};
    createSchema(data.database);
    return data;
}

// How a run of ours gets the list: the file read into one buffer, or the program's download of it.
enum class Way { File, Download };

// Ours as a whole process: this executable again, with the program's data in data, the list from its file or
// downloaded from the stand-in server at source (its address). expectedRows: what the run leaves in Vehicle.
Process runOurs(const ProgramData& data, Way way, const QString& source, int expectedRows = kRows) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this benchmark's executable");
    self[n] = 0;
    Bench::Ran ran;
    const Process p =
        measure(self, {way == Way::File ? "--import-file" : "--refresh", data.home.toStdString(), source.toStdString()},
                {}, data.database + QStringLiteral(".peak"), ran);
    if (ran.status != 0)
        throw std::runtime_error("the import failed: " + ran.out);
    checkRows(onFile(data.database, {QStringLiteral("SELECT count(*) FROM Vehicle")}), "the import", expectedRows);
    return p;
}

// The program tells its problems in message boxes and carries on: a run that told one failed.
struct Told : Ui::Seam {
    int boxes = 0;
    void messageBox(const QString& text) override {
        ++boxes;
        std::printf("%s\n", qPrintable(text));
    }
    Ui::Answer ask(const Ui::Question&) override { return Ui::Answer::Cancel; }
    int runModal(QDialog&) override { return 0; }
    void debugLog(const QString& line) override { Ui::consoleSeam().debugLog(line); }
};

// One run of ours, in its own process (see runOurs).
int importOnce(Way way, const QString& home, const QString& source) {
    qputenv("XDG_DATA_HOME", home.toLocal8Bit());
    Told told;
    Seams::active().ui = &told;
    if (way == Way::File) {
        // The list whole in one buffer, as a download's body is held, then the program's import of it.
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray list = f.readAll();
        if (list.size() != f.size())
            return 1;
        Module1::UPD_DB_ImportVehiclesSQLNew(list);
    } else {
        // The program's refresh of the vehicle list, from the stand-in server at source.
        Settings settings = Settings::get();
        settings.fileServerUrl = source;
        Settings::set(settings);
        HTTP::CreateConnections();
        const QString answer = Module1::UPD_VEH_VehiclesNew();
        if (answer != QStringLiteral("ok")) {
            std::printf("the refresh did not end: %s\n", qPrintable(answer));
            return 1;
        }
    }
    Seams::active().ui = nullptr;
    return told.boxes == 0 ? 0 : 1;
}

std::string mbText(const Bench::Samples& kib) {
    return Bench::format("%.1f MB (min %.1f)", kib.median() / 1024, kib.min() / 1024);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && (std::strcmp(argv[1], "--import-file") == 0 || std::strcmp(argv[1], "--refresh") == 0))
        return importOnce(std::strcmp(argv[1], "--import-file") == 0 ? Way::File : Way::Download,
                          QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QTemporaryDir scratch;
    const QString theirs = scratch.filePath(QStringLiteral("cli.sqlite"));
    const QString csv = scratch.filePath(QStringLiteral("rows.csv"));
    const QString mer = scratch.filePath(QStringLiteral("Vehicles.mer"));
    const QByteArray merBytes = merText();
    // The stand-in file server's folders: the list, and a list of one row for the refresh that adds no list.
    const QString served = scratch.filePath(QStringLiteral("served")),
                  servedOne = scratch.filePath(QStringLiteral("one"));
    QDir().mkpath(served + QStringLiteral("/Update50/sprt"));
    QDir().mkpath(servedOne + QStringLiteral("/Update50/sprt"));
    for (const auto& [file, bytes] :
         {std::pair{csv, csvText()}, std::pair{mer, merBytes},
          std::pair{served + QStringLiteral("/Update50/sprt/Vehicles.mer"), merBytes},
          std::pair{servedOne + QStringLiteral("/Update50/sprt/Vehicles.mer"), merText(1)}}) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the input files");
    }
    const auto serve = [](const QString& folder) {
        FakeService::Options options;
        options.dataFolder = folder.toStdString();
        options.routeGroups = false;
        auto server = std::make_unique<FakeService::Server>(options);
        server->start();
        return server;
    };
    const auto server = serve(served), serverOfOne = serve(servedOne);
    // The runs of ours take the account and the server's CA from their environment, as the program can.
    qputenv("SORBANE_FILE_SERVER_USER", QByteArray::fromStdString(server->options().user));
    qputenv("SORBANE_FILE_SERVER_PASSWORD", QByteArray::fromStdString(server->options().password));
    qputenv("SORBANE_CA_FILE", QByteArray::fromStdString(server->caFile()));
    const QString listUrl = QString::fromStdString(server->baseUrl());
    const QString oneRowUrl = QString::fromStdString(serverOfOne->baseUrl());

    // Fresh files for the first import, each way: the rows both leave, and the size of the file.
    const ProgramData ours = programData(scratch.filePath(QStringLiteral("data")));
    createSchema(theirs);
    runSqlite3(theirs, csv);
    for (const Way way : {Way::Download, Way::File}) {
        createSchema(ours.database);
        runOurs(ours, way, way == Way::File ? mer : listUrl);
        if (contentSummary(ours.database) != contentSummary(theirs))
            throw std::runtime_error(
                "the import stored other values than sqlite3: " + contentSummary(ours.database).toStdString() +
                " against " + contentSummary(theirs).toStdString());
        if (onFile(ours.database, {QStringLiteral("SELECT count(*) FROM Import")}) != QStringLiteral("0"))
            throw std::runtime_error("the staging table keeps rows after the import");
    }
    const double oursSize = double(QFileInfo(ours.database).size()), theirSize = double(QFileInfo(theirs).size());

    // Then every import replaces the rows of the one before, as the program's refresh does.
    Bench::measured([&] {
        Bench::Samples program, sqlite3;
        Bench::alternate(
            Bench::reps(7), [&] { return runOurs(ours, Way::File, mer).ms; },
            [&] { return runSqlite3(theirs, csv).ms; }, program, sqlite3);
        return Bench::timeRow(".mer import 100,000 rows, whole process (the file read into one buffer, then the "
                              "import), vs sqlite3 .import",
                              program, sqlite3, Bench::Goal::AtMost, 1.2);
    });

    // Peaks, each process on its own: the refresh of the list and sqlite3's import, and the same starts without the
    // list (the refresh of a one-row list; sqlite3 emptying the table).
    Bench::Samples oursPeak, theirsPeak, oursIdlePeak, theirsIdlePeak, refreshMs, sqlite3Ms;
    {
        const ProgramData oursIdle = programData(scratch.filePath(QStringLiteral("data-one")));
        const QString theirsIdle = scratch.filePath(QStringLiteral("idle-cli.sqlite"));
        createSchema(theirsIdle);
        for (int i = 0; i < kMemorySamples; ++i) {
            const std::uint64_t round = Bench::newRound();
            const Process refresh = runOurs(ours, Way::Download, listUrl);
            const Process sqlite3 = runSqlite3(theirs, csv);
            oursPeak.add(double(refresh.peakKiB), round);
            refreshMs.add(refresh.ms, round);
            theirsPeak.add(double(sqlite3.peakKiB), round);
            sqlite3Ms.add(sqlite3.ms, round);
            oursIdlePeak.add(double(runOurs(oursIdle, Way::Download, oneRowUrl, 1).peakKiB));
            theirsIdlePeak.add(double(runSqlite3(theirsIdle, csv, false).peakKiB));
        }
    }
    const std::string load = Bench::format("%.1f", Bench::loadAverage());
    Bench::Row refresh{".mer refresh as the program runs it (download from the stand-in server over loopback HTTPS, "
                       "then the import), whole process, vs sqlite3 .import of the file",
                       Bench::msText(refreshMs),
                       Bench::msText(sqlite3Ms),
                       Bench::pairedRatio(refreshMs, sqlite3Ms),
                       Bench::Goal::None,
                       0,
                       load};
    refresh.print();
    Bench::Row process{".mer refresh (the download held as one buffer, then the import), peak memory of the whole "
                       "process, vs sqlite3 .import",
                       mbText(oursPeak),
                       mbText(theirsPeak),
                       Bench::pairedRatio(oursPeak, theirsPeak),
                       Bench::Goal::None,
                       0,
                       load};
    process.print();
    // What the list adds to the program: the refresh's peak less a one-row list's, separate processes, medians of
    // five; the download's buffer and the import over it.
    const double listKiB = double(merBytes.size()) / 1024;
    const double added = oursPeak.median() - oursIdlePeak.median();
    Bench::Row memory{".mer refresh, peak memory the list adds (its download buffer and its import; the refresh of a "
                      "one-row list subtracted), vs the list",
                      Bench::format("%.1f MB (process %.1f MB)", added / 1024, oursPeak.median() / 1024),
                      Bench::format("%.1f MB list (sqlite3 adds %.1f MB)", listKiB / 1024,
                                    (theirsPeak.median() - theirsIdlePeak.median()) / 1024),
                      added / listKiB,
                      Bench::Goal::AtMost,
                      1.5,
                      load};
    memory.print();
    Bench::Row file{".mer import database file",
                    Bench::format("%.1f MB", oursSize / 1e6),
                    Bench::format("%.1f MB", theirSize / 1e6),
                    oursSize / theirSize,
                    Bench::Goal::AtMost,
                    1.2,
                    load};
    file.print();
    return 0;
}
