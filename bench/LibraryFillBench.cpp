// The nesting library of a large vehicle set: 10,000 templates whose template list and plotter data come from the
// stand-in file server. What the user waits for, the library loaded (both downloads, the rows read, each row
// joined with its plotter data, a preview per row) and the panel's list filled with it (rows added, previews as
// tags, sorted by description, each comparison a line in the debug log written as the program writes it), against
// a budget of one second; the load alone; the join alone beside the nested scan it replaced (every entry looked at
// for every row), with the same matches; and, for information, the list filled beside the same fill with its log
// lines dropped.
#include "bench/support/SideBySide.h"

#include "data/Module1.h"
#include "fakeservice/FakeService.h"
#include "geometry/Object2D.h"
#include "nesting/windows/LibraryList.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/widgets/Listbox.h"
#include "service/HTTP.h"
#include "templates/TemplateLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRows = 10000;
const QString kModel = QStringLiteral("LB10K");

std::string pathOf(int i) {
    return "LB10K_T_" + std::to_string(i);
}

// A template as the service draws one: an outline of 40 vertices around (cx, cy) with a handle's hole of 8.
std::string hpglOf(int i) {
    const double cx = 20000 + 37 * (i % 100), cy = 15000 + 23 * (i % 70);
    std::string s = "IN;";
    const auto loop = [&](double r, int n) {
        for (int k = 0; k <= n; ++k) {
            const double a = 2 * M_PI * (k % n) / n;
            s += (k == 0 ? "PU" : "PD") + std::to_string(std::lround(cx + r * std::cos(a) * 1.6)) + "," +
                 std::to_string(std::lround(cy + r * std::sin(a))) + ";";
        }
    };
    loop(9000, 40);
    loop(700, 8);
    return s + "PU;";
}

// The template list in the service's order; the plotter data in another order, some paths in other letter cases.
std::string templateList() {
    std::string s = "[";
    for (int i = 0; i < kRows; ++i)
        s += std::string(i ? "," : "") + "\n {\"Path\": \"" + pathOf(i) + "\", \"Description\": \"Door Panel " +
             std::to_string((i * 7919) % kRows) + "\", \"Length\": 58.0, \"Width\": 6.0, \"Preview\": \"\"}";
    return s + "\n]";
}
std::string plotterData() {
    std::string s = "[";
    for (int k = 0; k < kRows; ++k) {
        const int i = kRows - 1 - k;
        std::string path = pathOf(i);
        if (i % 3 == 0)
            std::transform(path.begin(), path.end(), path.begin(), ::tolower);
        s += std::string(k ? "," : "") + "\n {\"Path\": \"" + path + "\", \"hpgl\": \"" + hpglOf(i) + "\"}";
    }
    return s + "\n]";
}

// One whole load from an empty library, checked: every row, each with its own text and a preview.
double loadMs() {
    PLTUtilities::LBD.clear();
    QString answer;
    const double ms = Bench::timeMs([&] { answer = PLTUtilities::ReadPLTLB(kModel); });
    if (!answer.isEmpty() || PLTUtilities::LBD.size() != std::size_t(kRows))
        throw std::runtime_error("the library load failed: " + answer.left(80).toStdString());
    for (int i = 0; i < kRows; i += 997) {
        const LBdata& row = *PLTUtilities::LBD[std::size_t(i)];
        if (row.PLT != QString::fromStdString(hpglOf(i)) || !row.Pic2DPreview || row.Pic2DPreview->Count() != 1)
            throw std::runtime_error("row " + std::to_string(i) + " was not joined with its plotter data");
    }
    return ms;
}

// The join as it was: for every row, the entries from the last back to the first until one has its path.
std::vector<qsizetype> nestedScan(const RefArray<LBdataRef>& rows, const QStringList& entryPaths) {
    std::vector<qsizetype> match;
    match.reserve(rows.size());
    for (const LBdataRef& row : rows) {
        qsizetype found = -1;
        for (qsizetype e = entryPaths.size() - 1; e >= 0; --e) {
            if (Text::equalsCI(row->Path, entryPaths[e])) {
                found = e;
                break;
            }
        }
        match.push_back(found);
    }
    return match;
}

// A debug log that drops its lines.
struct DroppedLog : Ui::Seam {
    void messageBox(const QString&) override {}
    Ui::Answer ask(const Ui::Question&) override { return Ui::Answer::Cancel; }
    int runModal(QDialog&) override { return 0; }
    void debugLog(const QString&) override {}
};

// The library list filled as the panel fills it; the rows counted. The log lines it queued are written before the
// next sample, outside its time.
double listFillMs() {
    Listbox lb;
    lb.CompareRows = TemplateLists::CompareRows;
    const double ms = Bench::timeMs([&] { PLTUtilities::LBFind(lb, QString(), 1); });
    if (lb.RowCount() != kRows)
        throw std::runtime_error("the library list holds " + std::to_string(lb.RowCount()) + " rows");
    SystemLog::flush();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("served"));
    const auto write = [&](const QString& path, const std::string& bytes) {
        const QString file = data + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            throw std::runtime_error("cannot write " + path.toStdString());
    };
    write(QStringLiteral("/Update50/tmplt/t/L/B/LB10K.json"), templateList());
    write(QStringLiteral("/Update50/plt/tint/L/B/LB10K.json"), plotterData());

    FakeService::Options options;
    options.dataFolder = data.toStdString();
    FakeService::Server server(options);
    server.start();
    Settings settings = Settings::get();
    settings.fileServerUrl = QString::fromStdString(server.baseUrl());
    settings.fileServerUser = QString::fromStdString(options.user);
    settings.fileServerPassword = QString::fromStdString(options.password);
    settings.caFile = QString::fromStdString(server.caFile());
    Settings::set(settings);
    HTTP::CreateConnections();
    Module1::currentValue = QStringList{QStringLiteral("tint"), {}, {}, {}, {}, {}};

    bool met = true;
    loadMs(); // the first request opens the connection
    met = Bench::measured([&] {
              Bench::Samples whole;
              for (int r = 0; r < Bench::reps(5); ++r)
                  whole.add(loadMs() + listFillMs());
              return Bench::budgetRow("nesting library of 10,000 templates loaded from the stand-in server and its "
                                      "list filled (ReadPLTLB + LBFind, the debug log as the program writes it)",
                                      whole, 1000.0);
          }).met() &&
          met;
    Bench::measured([&] {
        Bench::Samples load;
        for (int r = 0; r < Bench::reps(5); ++r)
            load.add(loadMs());
        return Bench::budgetRow("the load alone (ReadPLTLB: downloads, rows, join, previews)", load, 1000.0);
    });

    // The rows of the last load and the entries' paths as the plotter data name them.
    const RefArray<LBdataRef> rows = PLTUtilities::LBD;
    QStringList entryPaths;
    for (int k = 0; k < kRows; ++k) {
        std::string path = pathOf(kRows - 1 - k);
        if ((kRows - 1 - k) % 3 == 0)
            std::transform(path.begin(), path.end(), path.begin(), ::tolower);
        entryPaths << QString::fromStdString(path);
    }
    const std::vector<qsizetype> expected = nestedScan(rows, entryPaths);
    if (std::count(expected.begin(), expected.end(), qsizetype(-1)) != 0)
        throw std::runtime_error("the nested scan left rows without their entry");
    Bench::measured([&] {
        Bench::Samples byKey, nested;
        Bench::alternate(
            Bench::reps(5),
            [&] {
                std::vector<qsizetype> match;
                const double ms = Bench::timeMs([&] { match = PLTUtilities::MatchPlotterData(rows, entryPaths); });
                if (match != expected)
                    throw std::runtime_error("the join by key matched other entries than the nested scan");
                return ms;
            },
            [&] {
                std::vector<qsizetype> match;
                const double ms = Bench::timeMs([&] { match = nestedScan(rows, entryPaths); });
                Bench::keep(match.size());
                return ms;
            },
            byKey, nested);
        return Bench::timeRow("library join of 10,000 rows with their plotter data by key, vs the nested scan", byKey,
                              nested);
    });

    // The lines go where the program writes them: the system log, on the log's own thread.
    DroppedLog dropped;
    Bench::measured([&] {
        Bench::Samples logged, quiet;
        Bench::alternate(
            Bench::reps(5), [&] { return listFillMs(); },
            [&] {
                Seams::active().ui = &dropped;
                const double ms = listFillMs();
                Seams::active().ui = nullptr;
                return ms;
            },
            logged, quiet);
        return Bench::timeRow("library list filled with 10,000 rows (LBFind, a debug-log line per comparison), vs the "
                              "same with the log lines dropped",
                              logged, quiet);
    });
    return met ? 0 : 1;
}
