// Importing a 100,000-row vehicle list, beside the sqlite3 tool importing the same rows as CSV into a table of the
// same shape: its delete, import and a count of the rows in one transaction, as ours. Both run as whole processes
// that read their input file and write a database file with SQLite's default settings, and both are measured the
// same way: the time of the process, and its peak resident memory through GNU time. Ours reads the list's bytes
// where they lie (the file mapped, as the program holds a download's bytes) and stores them with the program's
// import.
//
// Rows: the time; the whole process's peak beside sqlite3's; what the import adds to the program's peak (the
// program that imports less the same program that neither reads the list nor imports, each a process of its
// own) against the list's size; the size of the database file each leaves.
#include "bench/support/SideBySide.h"
#include "service/MerImport.h"

#include <QCoreApplication>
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

QByteArray merText() {
    QString text = QStringLiteral("ModelID, Model, Type, Make, Year_Start, Year_Stop");
    for (int i = 0; i < kRows; ++i) {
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
void checkRows(const QString& count, const char* who) {
    if (!who) {
        if (count != QStringLiteral("0"))
            throw std::runtime_error("a run without the import left rows");
        return;
    }
    if (count != QString::number(kRows))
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

// Ours as a whole process: this executable again, mapping the list's file and opening the database, then
// importing; without the import it opens the database and stops, the list not read.
Process runOurs(const QString& path, const QString& merFile, bool import = true) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this benchmark's executable");
    self[n] = 0;
    Bench::Ran ran;
    const Process p = measure(self, {import ? "--import" : "--no-import", path.toStdString(), merFile.toStdString()},
                              {}, path + QStringLiteral(".peak"), ran);
    if (ran.status != 0)
        throw std::runtime_error("the import failed: " + ran.out);
    checkRows(onFile(path, {QStringLiteral("SELECT count(*) FROM Vehicle")}), import ? "the import" : nullptr);
    return p;
}

int importOnce(bool import, const QString& path, const QString& merFile) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("once"));
    db.setDatabaseName(path);
    if (!db.open())
        return 1;
    if (import) {
        // The bytes where they lie, as a download's are held: nothing is copied before the import reads them.
        QFile f(merFile);
        const uchar* bytes = f.open(QIODevice::ReadOnly) ? f.map(0, f.size()) : nullptr;
        if (!bytes)
            return 1;
        const QByteArrayView list(reinterpret_cast<const char*>(bytes), f.size());
        const MerImport::Outcome outcome = MerImport::import(db, list, MerImport::vehicleList());
        if (outcome.kind != MerImport::Outcome::Done) {
            std::printf("the import did not end: %s\n", qPrintable(outcome.why));
            return 1;
        }
    } else {
        // Emptied, as sqlite3's run without the import does.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM Vehicle")))
            return 1;
    }
    return 0;
}

std::string mbText(const Bench::Samples& kib) {
    return Bench::format("%.1f MB (min %.1f)", kib.median() / 1024, kib.min() / 1024);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && (std::strcmp(argv[1], "--import") == 0 || std::strcmp(argv[1], "--no-import") == 0)) {
        const int status = importOnce(std::strcmp(argv[1], "--import") == 0, QString::fromLocal8Bit(argv[2]),
                                      QString::fromLocal8Bit(argv[3]));
        QSqlDatabase::removeDatabase(QStringLiteral("once"));
        return status;
    }

    QTemporaryDir scratch;
    const QString ours = scratch.filePath(QStringLiteral("mer.sqlite"));
    const QString theirs = scratch.filePath(QStringLiteral("cli.sqlite"));
    const QString csv = scratch.filePath(QStringLiteral("rows.csv"));
    const QString mer = scratch.filePath(QStringLiteral("Vehicles.mer"));
    const QByteArray merBytes = merText();
    for (const auto& [file, bytes] : {std::pair{csv, csvText()}, std::pair{mer, merBytes}}) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the input files");
    }

    // Fresh files for the first import: the rows both leave, and the size of the file.
    createSchema(ours);
    createSchema(theirs);
    runOurs(ours, mer);
    runSqlite3(theirs, csv);
    if (contentSummary(ours) != contentSummary(theirs))
        throw std::runtime_error("the import stored other values than sqlite3: " + contentSummary(ours).toStdString() +
                                 " against " + contentSummary(theirs).toStdString());
    if (onFile(ours, {QStringLiteral("SELECT count(*) FROM Import")}) != QStringLiteral("0"))
        throw std::runtime_error("the staging table keeps rows after the import");
    const double oursSize = double(QFileInfo(ours).size()), theirSize = double(QFileInfo(theirs).size());

    // Then every import replaces the rows of the one before, as the program's refresh does.
    Bench::measured([&] {
        Bench::Samples program, sqlite3;
        Bench::alternate(
            Bench::reps(7), [&] { return runOurs(ours, mer).ms; }, [&] { return runSqlite3(theirs, csv).ms; }, program,
            sqlite3);
        return Bench::timeRow(".mer import 100,000 rows, whole process, vs sqlite3 .import", program, sqlite3,
                              Bench::Goal::AtMost, 1.2);
    });

    // Peaks, each process on its own: with the import and without it (the same start, the list not read).
    Bench::Samples oursPeak, theirsPeak, oursIdlePeak, theirsIdlePeak;
    {
        const QString oursIdle = scratch.filePath(QStringLiteral("idle.sqlite"));
        const QString theirsIdle = scratch.filePath(QStringLiteral("idle-cli.sqlite"));
        createSchema(oursIdle);
        createSchema(theirsIdle);
        for (int i = 0; i < kMemorySamples; ++i) {
            oursPeak.add(double(runOurs(ours, mer).peakKiB));
            theirsPeak.add(double(runSqlite3(theirs, csv).peakKiB));
            oursIdlePeak.add(double(runOurs(oursIdle, mer, false).peakKiB));
            theirsIdlePeak.add(double(runSqlite3(theirsIdle, csv, false).peakKiB));
        }
    }
    const std::string load = Bench::format("%.1f", Bench::loadAverage());
    Bench::Row process{".mer import, peak memory of the whole process, vs sqlite3 .import",
                       mbText(oursPeak),
                       mbText(theirsPeak),
                       oursPeak.median() / theirsPeak.median(),
                       Bench::Goal::None,
                       0,
                       load};
    process.print();
    // What holding the list and importing it add to the program: peaks of separate processes, medians of five.
    const double listKiB = double(merBytes.size()) / 1024;
    const double added = oursPeak.median() - oursIdlePeak.median();
    Bench::Row memory{".mer import, peak memory the list and its import add, vs the list",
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
