// The nesting library of a large vehicle set: 10,000 templates whose template list and plotter data come from the
// stand-in file server. What the user waits for, with the nesting panel shown at a virtual display of the
// benchmark's own: the library loaded (both downloads, the rows read, each row joined with its plotter data, a
// preview per row), the panel's list filled with it as the main window fills it when a vehicle is chosen (rows
// added, previews as tags, sorted by description, each comparison a line in the debug log; the filter field
// cleared, which is that fill, and the list's repaint), until the list has painted at the display. Beside it, by
// turns in the same run, a plain QTableWidget doing the same visible work: the same two downloads from the same
// server, read with the JSON library, joined, a path of strokes per row, sorted by description with the widget's
// own sort and painted with their previews at the same display. The ratio of the two is the goal: a fixed budget
// moves with the machine. The debug-log lines go to a daemon the benchmark serves itself at the socket the
// "systemLogSocket" setting names (bench/support/LogDaemon.h), written on the log's own thread while the list fills
// and paints; the time until the daemon has the last of them is a row for information (with the second the row
// once had as its budget). Then, the load alone; the join alone beside the nested scan it replaced (every entry
// looked at for every row), with the same matches; and, for information, the fill as the main window makes it
// beside the list filled and then filled anew by the filter's clearing, and one fill with its log lines written
// beside the same with them dropped.
#include "bench/support/LogDaemon.h"
#include "bench/support/Painted.h"
#include "bench/support/SideBySide.h"
#include "bench/support/VirtualDisplay.h"

#include "data/Module1.h"
#include "fakeservice/FakeService.h"
#include "geometry/Object2D.h"
#include "nesting/Nest.h"
#include "nesting/windows/LibraryList.h"
#include "nesting/windows/WindowNest.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/widgets/Listbox.h"
#include "service/HTTP.h"
#include "templates/TemplateLibrary.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>

namespace {

constexpr int kRows = 10000;
// The program's load, list and paint against a plain list's of the same rows. Beyond what the plain list does, the
// program must merge each template's holes into its outline (the templates the nest cuts from), read the JSON with
// its members in their order and its depth checked, and order the rows by the description rule with a debug-log
// line for each comparison (some 121,000 for 10,000 rows, sent by the log's own thread on the same two cores):
// counted by callgrind, about half as many instructions again as the plain list's whole work (2.75 against 1.77
// billion). Twice the plain list's time leaves that and a margin for the log's system calls, and no more.
constexpr double kGoal = 2.0;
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

// One fill of a list as the panel's filter fills it (emptied, then LBFind) until every log line it wrote has been
// handed to the system log; the rows counted.
double listFillMs(Listbox& lb) {
    lb.RemoveAllRows();
    const double ms = Bench::timeMs([&] {
        PLTUtilities::LBFind(lb, QString(), 1);
        SystemLog::flush();
    });
    if (lb.RowCount() != kRows)
        throw std::runtime_error("the library list holds " + std::to_string(lb.RowCount()) + " rows");
    return ms;
}

// What the main window stands for to the panel.
struct StandInWindow : WindowNestHost {
    QString selectedMake() override { return QStringLiteral("Talvery"); }
    QString selectedModel() override { return QStringLiteral("LB10K"); }
    void footerBannerChanged() override {}
    bool nestKeyDown(const QString&) override { return false; }
    void refreshWindow() override {}
};

// The nesting panel shown on its own window at the display, its list painted once.
class ShownPanel {
public:
    explicit ShownPanel(bool atDisplay) : atDisplay_(atDisplay), panel_(&window_), list_(*panel_.ListBoxNest()) {
        panel_.resize(1330, 700);
        panel_.show();
        if (atDisplay_)
            Bench::waitFor(
                [&] { return panel_.windowHandle() && panel_.windowHandle()->isExposed() && paints_.paints > 0; },
                "the nesting panel was not shown");
    }

    Listbox& list() { return list_; }

    struct Times {
        double painted = 0; // the list painted at the display
        double logged = 0;  // and every log line handed to the system log
    };

    // A vehicle chosen with nesting on, from an empty library and list: the library loaded and the list filled as
    // the main window does it (the filter cleared, which fills it), until the list has painted at the display and
    // the log has its lines. With twice true, the list filled (LBFind) before the filter's clearing fills it anew.
    Times choose(bool twice = false) {
        Nesting::Nest::instance().clearLibrary();
        list_.RemoveAllRows();
        settle();
        Times t;
        const auto start = Bench::Clock::now();
        const QString answer = PLTUtilities::ReadPLTLB(kModel);
        if (!answer.isEmpty())
            throw std::runtime_error("the library load failed: " + answer.left(80).toStdString());
        if (twice)
            PLTUtilities::LBFind(list_, QString(), 1);
        panel_.ClearFind();
        list_.Refresh(true);
        paint();
        t.painted = Bench::msSince(start);
        SystemLog::flush();
        t.logged = Bench::msSince(start);
        if (list_.RowCount() != kRows)
            throw std::runtime_error("the library list holds " + std::to_string(list_.RowCount()) + " rows");
        return t;
    }

    // What the display shows of the panel.
    QImage shown() {
        return atDisplay_ ? panel_.screen()->grabWindow(panel_.winId()).toImage() : panel_.grab().toImage();
    }

private:
    // The list's paint, asked for by the fill: at the display its paint event and its pixels at the server;
    // without one the same paint event onto an image.
    void paint() {
        if (!atDisplay_) {
            QImage image(list_.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            list_.viewport()->render(&image);
            return;
        }
        const int before = paints_.paints;
        Bench::waitFor([&] { return paints_.paints > before; }, "the library list was not painted");
        QGuiApplication::sync();
    }

    // The emptied list painted and nothing left waiting, the log's lines of before written.
    void settle() {
        list_.viewport()->update();
        paint();
        QCoreApplication::processEvents();
        SystemLog::flush();
    }

    bool atDisplay_;
    StandInWindow window_;
    WindowNest panel_;
    Listbox& list_;
    Bench::PaintCounter paints_{*list_.viewport()};
};

// --- The reference: the same rows in a plain Qt list ------------------------------------------------------------

// A template's strokes as a plain path, read straight from its HP-GL text: "PU x,y" starts a sub-path, "PD x,y"
// draws to the point.
QPainterPath strokesOf(const std::string& hpgl) {
    QPainterPath path;
    const char* p = hpgl.c_str();
    while (*p) {
        const bool down = p[0] == 'P' && p[1] == 'D';
        const bool up = p[0] == 'P' && p[1] == 'U';
        p += *p && p[1] ? 2 : 1;
        while ((up || down) && *p && *p != ';') {
            char* end = nullptr;
            const double x = std::strtod(p, &end);
            if (end == p || *end != ',')
                break;
            const double y = std::strtod(end + 1, &end);
            p = end + (*end == ',');
            // HP-GL's y grows upwards, the screen's downwards.
            if (down && path.elementCount() > 0)
                path.lineTo(x, -y);
            else
                path.moveTo(x, -y);
        }
        while (*p && *p != ';')
            ++p;
        p += *p == ';';
    }
    return path;
}

// The preview column: each row's strokes fitted into the cell and centred, antialiased, as the panel draws its own.
class PreviewDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPainterPath path = index.data(Qt::UserRole).value<QPainterPath>();
        const QRectF box = path.boundingRect();
        if (box.isEmpty())
            return;
        const QRect cell = option.rect;
        const double scale = std::min(cell.width() / box.width(), cell.height() / box.height());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(cell.left() + (cell.width() - box.width() * scale) / 2,
                     cell.top() + (cell.height() - box.height() * scale) / 2);
        p->scale(scale, scale);
        p->translate(-box.topLeft());
        p->setPen(QPen(Qt::black, 0));
        p->setBrush(Qt::gray); // the hole left open: the path fills by the odd-even rule
        p->drawPath(path);
        p->restore();
    }
};

// A plain QTableWidget of the library beside the panel at the same display: the same two documents downloaded from
// the same server with QNetworkAccessManager (answering the same account challenge), read with the JSON library,
// joined by path ignoring case, a path of strokes per row, the rows sorted by description with the widget's own
// sort, and painted with their previews, at the panel list's size, font and row height. What any program showing
// this library must do; what the program does besides (its own list, the rows' order and its log lines) is what the
// ratio measures.
class PlainLibrary {
public:
    PlainLibrary(bool atDisplay, const Listbox& like, FakeService::Server& server, const FakeService::Options& options)
        : atDisplay_(atDisplay), base_(QString::fromStdString(server.baseUrl())),
          user_(QString::fromStdString(options.user)), password_(QString::fromStdString(options.password)) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(server.caFile())));
        tls_ = tls;
        QObject::connect(&network_, &QNetworkAccessManager::authenticationRequired,
                         [this](QNetworkReply*, QAuthenticator* a) {
                             a->setUser(user_);
                             a->setPassword(password_);
                         });
        table_.setColumnCount(4);
        table_.horizontalHeader()->hide();
        table_.verticalHeader()->hide();
        table_.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table_.verticalHeader()->setDefaultSectionSize(like.DefaultRowHeight());
        table_.setShowGrid(false);
        table_.setFrameShape(QFrame::NoFrame);
        table_.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        table_.setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_.setSelectionBehavior(QAbstractItemView::SelectRows);
        table_.setItemDelegateForColumn(kPreview, new PreviewDelegate(&table_));
        table_.setFont(like.font());
        const int widths[] = {210, 35, 35, 60}; // the panel's visible columns
        for (int c = 0; c < 4; ++c)
            table_.setColumnWidth(c, widths[c]);
        table_.resize(like.size());
        // Beside the panel's window, level with its list.
        table_.move(like.window()->frameGeometry().right() + 10, like.mapToGlobal(QPoint(0, 0)).y());
        table_.show();
        if (atDisplay_)
            Bench::waitFor(
                [&] { return table_.windowHandle() && table_.windowHandle()->isExposed() && paints_.paints > 0; },
                "the plain list was not shown");
    }

    // The library chosen from an empty list, until the list has painted at the display.
    double choose() {
        table_.setRowCount(0);
        table_.viewport()->update();
        paint();
        QCoreApplication::processEvents();
        const auto start = Bench::Clock::now();
        const QByteArray list = download(QStringLiteral("/Update50/tmplt/t/L/B/LB10K.json"));
        const QByteArray plotter = download(QStringLiteral("/Update50/plt/tint/L/B/LB10K.json"));
        const auto rows = nlohmann::json::parse(list.begin(), list.end());
        const auto entries = nlohmann::json::parse(plotter.begin(), plotter.end());
        QHash<QString, QPainterPath> strokes;
        strokes.reserve(qsizetype(entries.size()));
        for (const auto& e : entries)
            strokes.insert(QString::fromStdString(e.at("Path").get<std::string>()).toLower(),
                           strokesOf(e.at("hpgl").get<std::string>()));
        table_.setRowCount(int(rows.size()));
        int r = 0;
        for (const auto& row : rows) {
            const auto text = [&](const char* name) {
                const auto& v = row.at(name);
                return v.is_string() ? QString::fromStdString(v.get<std::string>())
                                     : QString::number(v.get<double>(), 'f', 1); // "58.0", as the panel shows it
            };
            table_.setItem(r, kDescription, new QTableWidgetItem(text("Description")));
            table_.setItem(r, 1, new QTableWidgetItem(text("Length")));
            table_.setItem(r, 2, new QTableWidgetItem(text("Width")));
            auto* preview = new QTableWidgetItem;
            preview->setData(Qt::UserRole, QVariant::fromValue(strokes.value(text("Path").toLower())));
            table_.setItem(r, kPreview, preview);
            ++r;
        }
        table_.sortItems(kDescription);
        table_.viewport()->update();
        paint();
        const double ms = Bench::msSince(start);
        if (table_.rowCount() != kRows)
            throw std::runtime_error("the plain list holds " + std::to_string(table_.rowCount()) + " rows");
        for (int i = 0; i < kRows; i += 997)
            if (table_.item(i, kPreview)->data(Qt::UserRole).value<QPainterPath>().elementCount() !=
                41 + 9) // the outline's points and the hole's
                throw std::runtime_error("the plain list's row " + std::to_string(i) + " has no preview");
        return ms;
    }

    QImage shown() {
        return atDisplay_ ? table_.screen()->grabWindow(table_.winId()).toImage() : table_.grab().toImage();
    }

private:
    static constexpr int kDescription = 0, kPreview = 3;

    QByteArray download(const QString& path) {
        QNetworkRequest request(QUrl(base_ + path));
        request.setSslConfiguration(tls_);
        // The body as it is stored, as the program asks for it: left to itself Qt would ask for it compressed.
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply* reply = network_.get(request);
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        if (!reply->isFinished())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error("the plain list's download failed: " + reply->errorString().toStdString());
        return reply->readAll();
    }

    void paint() {
        if (!atDisplay_) {
            QImage image(table_.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            table_.viewport()->render(&image);
            return;
        }
        const int before = paints_.paints;
        Bench::waitFor([&] { return paints_.paints > before; }, "the plain list was not painted");
        QGuiApplication::sync();
    }

    bool atDisplay_;
    QString base_, user_, password_;
    QSslConfiguration tls_;
    QNetworkAccessManager network_;
    QTableWidget table_;
    Bench::PaintCounter paints_{*table_.viewport()};
};

} // namespace

int main(int argc, char** argv) {
    // The log first: its reader is forked before any thread starts, and its socket named before the settings are
    // read.
    const Bench::LogDaemon log;
    const Bench::VirtualDisplay display;
    display.useForQt();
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
    // As the program names its log's socket once the settings are read.
    SystemLog::useSocket(Settings::get().systemLogSocket);
    HTTP::CreateConnections();
    Module1::currentValue = QStringList{QStringLiteral("tint"), {}, {}, {}, {}, {}};

    ShownPanel panel{bool(display)};
    panel.choose(); // the first request opens the connection
    const std::string where =
        display ? "the panel shown at a virtual display, until its list has painted there"
                : "the panel offscreen (no virtual display), until its list's paint event has drawn it";
    const std::string logged = log.describe();

    PlainLibrary plain(bool(display), panel.list(), server, options);
    plain.choose();

    // Program and reference by turns, each first every other round; each round's three times are paired. The lines
    // must really reach the daemon: the fill's comparisons are logged, one line each.
    const std::uint64_t linesBefore = log.linesRead();
    Bench::Samples whole, painted, reference;
    const std::string what = "nesting library of 10,000 templates chosen: loaded (ReadPLTLB), the list filled as "
                             "the main window fills it (ClearFind's fill, Refresh), " +
                             where;
    const std::string versus = ", vs a plain QTableWidget of the same rows with their previews beside it (the same "
                               "downloads, read, joined, sorted by description and painted at the same display)";
    const Bench::Row judged = Bench::measured([&] {
        whole = painted = reference = {};
        for (int r = 0; r < Bench::reps(7); ++r) {
            const std::uint64_t round = Bench::newRound();
            ShownPanel::Times t;
            double plainMs = 0;
            if (r % 2 == 0) {
                t = panel.choose();
                plainMs = plain.choose();
            } else {
                plainMs = plain.choose();
                t = panel.choose();
            }
            whole.add(t.logged, round);
            painted.add(t.painted, round);
            reference.add(plainMs, round);
        }
        return Bench::timeRow(what + " (its debug-log lines written meanwhile on the log's own thread to " + logged +
                                  ")" + versus,
                              painted, reference, Bench::Goal::AtMost, kGoal);
    });
    if (log) {
        Bench::waitFor([&] { return log.linesRead() - linesBefore >= std::uint64_t(kRows) * 10; },
                       "the log daemon did not get the fill's lines");
    }
    for (Bench::Row row :
         {Bench::timeRow("the same, until the log daemon has its last line too, vs the plain list", whole, reference),
          Bench::timeRow("the same, until the list has painted, vs until the log daemon has its last line too", painted,
                         whole),
          Bench::budgetRow("the same, until the log daemon has its last line, against a second (for information: a "
                           "fixed budget moves with the machine)",
                           whole, 1000.0)}) {
        row.goal = Bench::Goal::None;
        row.load = judged.load;
        row.cores = judged.cores;
        row.print();
    }
    const bool met = judged.met();

    // What the display shows (kept as pictures for a look when BENCH_SHOTS names a folder): the lists' rows.
    for (const auto& [picture, name] : {std::pair{panel.shown(), "library-list-at-display"},
                                        std::pair{plain.shown(), "library-plain-list-at-display"}}) {
        if (!qEnvironmentVariableIsEmpty("BENCH_SHOTS"))
            picture.save(qEnvironmentVariable("BENCH_SHOTS") + QLatin1Char('/') + QLatin1String(name) +
                         QStringLiteral(".png"));
        int drawn = 0;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < std::min(picture.width(), 320); x += 4)
                drawn += qGray(picture.pixel(x, y)) < 128;
        if (drawn < 100)
            throw std::runtime_error(std::string(name) + ": no rows shown at the display");
    }

    Bench::measured([&] {
        Bench::Samples mainWindows, twice;
        Bench::alternate(
            Bench::reps(5), [&] { return panel.choose().logged; }, [&] { return panel.choose(true).logged; },
            mainWindows, twice);
        return Bench::timeRow("nesting library chosen as above, the list filled as the main window fills it "
                              "(ClearFind's fill), vs filled and then filled anew (LBFind, then ClearFind's refill)",
                              mainWindows, twice);
    });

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

    // One fill of the panel's list, its lines written where the program writes them (the system log, on the log's
    // own thread) beside the same with them dropped.
    DroppedLog dropped;
    Bench::measured([&] {
        Bench::Samples written, quiet;
        Bench::alternate(
            Bench::reps(5), [&] { return listFillMs(panel.list()); },
            [&] {
                Seams::active().ui = &dropped;
                const double ms = listFillMs(panel.list());
                Seams::active().ui = nullptr;
                return ms;
            },
            written, quiet);
        return Bench::timeRow("library list filled with 10,000 rows (LBFind, a debug-log line per comparison) until "
                              "the system log has its lines, vs the same with the log lines dropped",
                              written, quiet);
    });
    return met ? 0 : 1;
}
