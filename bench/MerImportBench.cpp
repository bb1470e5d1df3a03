// Importing a 100,000-row vehicle list (check, stage, copy, in one transaction), beside the sqlite3 tool
// importing the same rows as CSV into a table of the same shape: its delete, import and a count of the rows in one
// transaction, as ours. Both write a database file with SQLite's default settings. Peak memory and the file's
// size after the import are shown for information.
#include "bench/support/SideBySide.h"
#include "service/MerImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

namespace {

constexpr int kRows = 100000;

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

QString merText() {
    QString text = QStringLiteral("ModelID, Model, Type, Make, Year_Start, Year_Stop");
    for (int i = 0; i < kRows; ++i) {
        const Row r = row(i);
        text += QStringLiteral("\r\"%1\",\"%2\",\"%3\",\"%4\",\"%5\",\"%6\"")
                    .arg(r.id, r.model, r.type, r.make, r.start, r.stop);
    }
    return text + u'\r';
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

// Runs statements on a database file through a connection of its own; answers the first column of the last row.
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
            while (q.next())
                answer = q.value(0).toString();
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

void checkRows(const QString& count, const char* who) {
    if (count != QString::number(kRows))
        throw std::runtime_error(std::string(who) + " stored " + count.toStdString() + " rows");
}

// Our import on an open connection: check and split the list, then store it.
void importList(QSqlDatabase& db, const QString& text) {
    MerImport::Table table;
    const QString err = MerImport::parse(text, MerImport::vehicleList(), table);
    if (!err.isEmpty())
        throw std::runtime_error(err.toStdString());
    const QString stored = MerImport::store(db, table, MerImport::vehicleList());
    if (!stored.isEmpty())
        throw std::runtime_error(stored.toStdString());
}

std::string reference(const QString& csv) {
    return "BEGIN;\nDELETE FROM Vehicle;\n.import --csv " + csv.toStdString() +
           " Vehicle\nSELECT count(*) FROM Vehicle;\nCOMMIT;\n";
}

Bench::Ran runSqlite3(const QString& path, const QString& csv) {
    Bench::Ran ran = Bench::run("/usr/bin/sqlite3", {path.toStdString()}, reference(csv));
    if (ran.status != 0)
        throw std::runtime_error("sqlite3 failed: " + ran.out);
    checkRows(QString::fromStdString(Bench::lastLine(ran.out)), "sqlite3");
    return ran;
}

// The memory our import adds in a fresh process, beyond the list text it is given.
int importOnce(const QString& path) {
    const QString text = merText();
    const long before = Bench::statusKiB("VmRSS");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("once"));
        db.setDatabaseName(path);
        if (!db.open())
            return 1;
        importList(db, text);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("once"));
    std::printf("%ld\n", Bench::statusKiB("VmHWM") - before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--import-once") == 0)
        return importOnce(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir scratch;
    const QString ours = scratch.filePath(QStringLiteral("mer.sqlite"));
    const QString theirs = scratch.filePath(QStringLiteral("cli.sqlite"));
    const QString csv = scratch.filePath(QStringLiteral("rows.csv"));
    createSchema(ours);
    createSchema(theirs);
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(csvText()) < 0)
            throw std::runtime_error("cannot write the CSV file");
    }
    const QString text = merText();

    Bench::Samples program, sqlite3;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(ours);
        if (!db.open())
            throw std::runtime_error("cannot open the database");
        Bench::alternate(
            Bench::reps(7), [&] { return Bench::timeMs([&] { importList(db, text); }); },
            [&] { return Bench::timeMs([&] { runSqlite3(theirs, csv); }); }, program, sqlite3);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    Bench::timeRow(".mer import 100,000 rows, vs sqlite3 .import", program, sqlite3, Bench::Goal::AtMost, 1.5).print();
    checkRows(onFile(ours, {QStringLiteral("SELECT count(*) FROM Vehicle")}), "the import");
    if (onFile(ours, {QStringLiteral("SELECT count(*) FROM Import")}) != QStringLiteral("0"))
        throw std::runtime_error("the staging table keeps rows after the import");

    // Fresh files for the sizes: one import each.
    createSchema(ours);
    createSchema(theirs);
    const double oursKiB = Bench::runSelf({"--import-once", ours.toStdString()});
    const Bench::Ran cli = runSqlite3(theirs, csv);
    Bench::Row memory{".mer import peak memory (ours: added to the list text)",
                      Bench::format("%.1f MB", oursKiB / 1024), Bench::format("%.1f MB", cli.maxRssKiB / 1024.0),
                      oursKiB / double(cli.maxRssKiB)};
    memory.print();
    const double oursSize = double(QFileInfo(ours).size()), theirSize = double(QFileInfo(theirs).size());
    Bench::Row file{".mer import database file", Bench::format("%.1f MB", oursSize / 1e6),
                    Bench::format("%.1f MB", theirSize / 1e6), oursSize / theirSize};
    file.print();
    return 0;
}
