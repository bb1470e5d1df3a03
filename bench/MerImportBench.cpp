// Importing a 100,000-row vehicle list, beside the sqlite3 command-line tool's .import of the same rows as CSV
// into a table of the same shape. Both write a database file with SQLite's default settings.
#include "service/MerImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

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

const char* kSchema[] = {
    "CREATE TABLE Import (f1 TEXT,f2 TEXT,f3 TEXT,f4 TEXT,f5 TEXT,f6 TEXT,f7 TEXT,f8 TEXT,f9 TEXT,f10 TEXT,f11 "
    "TEXT,f12 TEXT,f13 TEXT,f14 TEXT,f15 TEXT,f16 TEXT,f17 TEXT,f18 TEXT,f19 TEXT,f20 TEXT,f21 TEXT,f22 TEXT,f23 "
    "TEXT,f24 TEXT,f25 TEXT,f26 TEXT,f27 TEXT,f28 TEXT,f29 TEXT,f30 TEXT,f31 TEXT,f32 TEXT,f33 TEXT,f34 TEXT,f35 "
    "TEXT,f36 TEXT,f37 TEXT,f38 TEXT,f39 TEXT,f40 TEXT);",
    "CREATE TABLE Vehicle (ModelID TEXT,Model TEXT,Type TEXT,Make TEXT,Year_Start TEXT,Year_Stop TEXT);",
};

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void createSchema(const QString& path) {
    QFile::remove(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
    db.setDatabaseName(path);
    db.open();
    for (const char* sql : kSchema)
        QSqlQuery(db).exec(QString::fromLatin1(sql));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
}

void BM_MerImport(benchmark::State& state) {
    const QString path = scratch().filePath(QStringLiteral("mer.sqlite"));
    createSchema(path);
    const QString text = merText();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        db.open();
        for (auto _ : state) {
            MerImport::Table table;
            const QString err = MerImport::parse(text, MerImport::vehicleList(), table);
            if (err.isEmpty()) {
                const QString stored = MerImport::store(db, table, MerImport::vehicleList());
                if (!stored.isEmpty())
                    state.SkipWithError(stored.toUtf8().constData());
            } else {
                state.SkipWithError(err.toUtf8().constData());
            }
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT count(*) FROM Vehicle"));
        q.next();
        state.counters["rows"] = q.value(0).toDouble();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite3CliImport(benchmark::State& state) {
    const QString path = scratch().filePath(QStringLiteral("cli.sqlite"));
    createSchema(path);
    const QString csv = scratch().filePath(QStringLiteral("rows.csv"));
    QFile f(csv);
    f.open(QIODevice::WriteOnly);
    f.write(csvText());
    f.close();
    for (auto _ : state) {
        // Same work as the list import's table: replace the rows.
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
                {path, QStringLiteral("DELETE FROM Vehicle;"), QStringLiteral(".import --csv %1 Vehicle").arg(csv)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().constData());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_MerParse(benchmark::State& state) {
    const QString text = merText();
    for (auto _ : state) {
        MerImport::Table table;
        benchmark::DoNotOptimize(MerImport::parse(text, MerImport::vehicleList(), table));
    }
}
BENCHMARK(BM_MerParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MerImport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Sqlite3CliImport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
