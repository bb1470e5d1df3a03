// Peak memory of one accepted reply of each download kind, from the request to the rows it leaves, against the
// reply's own size. Each kind runs in a fresh process that has already made one request (TLS, the database and
// the code are in), so the figure is what the reply adds to the idle program: the peak resident memory during
// the download and its handling, less the resident memory just before. Goal: at most three times the reply.
#include "bench/support/SideBySide.h"

#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "data/App.h"
#include "data/AppRows.h"
#include "data/Module1.h"
#include "fakeservice/FakeService.h"
#include "refresh/Refresh.h"
#include "service/HTTP.h"
#include "service/MerImport.h"
#include "service/TemplateData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Where each kind lies on the file server, and a reply of about `bytes` bytes of it.
struct Kind {
    const char* name;
    const char* path;
    std::size_t bytes;
    std::string (*make)(std::size_t bytes);
};

std::string vehicles(std::size_t bytes) {
    std::string s = "ModelID, Model, Type, Make, Year_Start, Year_Stop\r";
    char row[160];
    for (int i = 0; s.size() < bytes; ++i) {
        std::snprintf(row, sizeof row, "\"M%07d\",\"Model %d 4 Door\",\"%s\",\"Make %d\",\"2015\",\"2020\"\r", i, i,
                      i % 2 ? "Tint" : "Shield", i % 300);
        s += row;
    }
    return s;
}

std::string base64Of(std::size_t n) {
    std::string hpgl;
    for (int i = 0; hpgl.size() < n * 3 / 4; ++i)
        hpgl += "PU" + std::to_string(i % 9000) + ",508;PD3048," + std::to_string(i % 7000) + ";";
    return QByteArray::fromStdString(hpgl).toBase64().toStdString();
}

std::string calibration(std::size_t bytes) {
    std::string s = "Width, Length, CodeBuffer\r";
    const std::string pattern = base64Of(4 * 1024);
    for (int i = 1; s.size() < bytes; ++i)
        s.append(i > 1 ? "\r\"" : "\"").append(std::to_string(i)).append("\",\"3\",\"").append(pattern).append("\"");
    // The calibration list carries two characters after its last closing quote.
    return s + "\r\n";
}

std::string cutterSettings(std::size_t bytes) {
    std::string s = "{";
    for (int i = 0; s.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        s += std::string(i ? "," : "") + "\n\t\"Maker " + n + "\" : {\n\t\t\"Model\" : \"USB~m~Maker " + n +
             "|6790|Maker_X" + n +
             "|usb:4660\",\n\t\t\"Header\" : \"IN<C59>~esc~IN<C59>SP1<C59>\",\n\t\t\"Filter\" : "
             "\"VS~esc~VS20<C59>\",\n\t\t\"Footer\" : \"40|PU~esc~IN<C59>\",\n\t\t\"PostFeed\" : \"2.5\"\n\t}";
    }
    return s + "\n}";
}

std::string templateList(std::size_t bytes) {
    std::string s = "[";
    for (int i = 0; s.size() < bytes; ++i)
        s += std::string(i ? "," : "") + "\n {\"Path\": \"FF150_T_" + std::to_string(i) +
             "\", \"Description\": \"Rear Quarter Window " + std::to_string(i) +
             "\", \"Length\": 58.0, \"Width\": 6.0, \"Preview\": \"\", \"Cut\": \"Cut\"}";
    return s + "\n]";
}

std::string previews(std::size_t bytes) {
    std::string s = "[";
    const std::string picture = base64Of(16 * 1024);
    for (int i = 0; s.size() < bytes; ++i)
        s += std::string(i ? "," : "") + "\n {\"Path\": \"FF150_T_" + std::to_string(i) + "\", \"PreviewB64\": \"" +
             picture + "\"}";
    return s + "\n]";
}

std::string vendors(std::size_t bytes) {
    std::string s = "[";
    char row[96];
    for (int i = 0; s.size() < bytes; ++i) {
        std::snprintf(row, sizeof row, "%s{\"vendor\":\"Vendor Name %d, Inc.\",\"id\":\"%d\"}", i ? "," : "", i, i);
        s += row;
    }
    return s + "]";
}

constexpr std::size_t kMB = 1 << 20;
const Kind kKinds[] = {
    {"Vehicles.mer", "/Update50/sprt/Vehicles.mer", 16 * kMB, &vehicles},
    {"calibration.mer", "/Update50/sprt/calibration.mer", 7 * kMB, &calibration},
    // Near its 4 MB limit.
    {"cuttersettings_v2.json", "/Update50/sprt/cuttersettings_v2.json", 4 * kMB - 64 * 1024, &cutterSettings},
    {"template list", "/Update50/tmplt/t/F/F/FF150.json", 7 * kMB, &templateList},
    {"previews", "/Update50/preview/tint/F/F/FF150.json", 16 * kMB, &previews},
    {"usbif.json", "/usb/api/usbif.json", 7 * kMB, &vendors},
};

qint64 storedRows(const QString& table) {
    RowSet rs = App::db->SelectSQL(QStringLiteral("SELECT count(*) AS n FROM ") + table);
    return rs.AfterLastRow() ? 0 : rs.ColumnText(QStringLiteral("n")).toLongLong();
}

// The download and the handling the program gives it, checked so that a failed path cannot look lean.
void handle(const std::string& kind) {
    const auto check = [&kind](bool ok) {
        if (!ok)
            throw std::runtime_error("the " + kind + " path failed");
    };
    if (kind == "Vehicles.mer") {
        check(Module1::UPD_VEH_VehiclesNew() == u"ok" && storedRows(QStringLiteral("Vehicle")) > 1000);
    } else if (kind == "calibration.mer") {
        // The download answers nothing either way: the rows must be there.
        check(Module1::UPD_Calibration().isEmpty() && storedRows(QStringLiteral("Calibration")) > 100);
    } else if (kind == "cuttersettings_v2.json") {
        const QByteArray reply = Module1::UPD_CUT_Get_File();
        check(!Refresh::isFailure(reply) && !reply.isEmpty());
        Module1::UPD_DB_UpdateCutterSettings(reply);
        check(storedRows(QStringLiteral("Cutter")) > 1000);
    } else if (kind == "template list") {
        const AppRows::JsonRows rows = AppRows::fromJsonArray(Module1::getTemplateInfo(QStringLiteral("FF150")), 3);
        check(!rows.failure && rows.rows.size() > 1000);
    } else if (kind == "previews") {
        const QString reply = TemplateData::fetch(TemplateData::Document::Previews, QStringLiteral("FF150"));
        const TemplateData::PreviewRows rows = TemplateData::matchPreviews(reply, {QStringLiteral("FF150_T_7")});
        check(rows.previews.size() == 1 && rows.previews[0].has_value());
    } else if (kind == "usbif.json") {
        check(!CutterUtilities::ReadVendorIndex(CutterUtilities::GetVendorIndex()).isEmpty());
    } else {
        throw std::runtime_error("no kind " + kind);
    }
}

// In a fresh process: one small request first, then the kind's reply; prints the peak it added in KiB.
int once(const std::string& kind) {
    HTTP::CreateConnections();
    if (!App::dbCheck())
        throw std::runtime_error("no database");
    Module1::currentValue = QStringList{QStringLiteral("tint"), {}, {}, {}, {}, {}};
    if (HTTP::HTTP_Get(QStringLiteral("warm.json"), QString::fromUtf8(qgetenv("SORBANE_FILE_SERVER_URL")),
                       QStringLiteral("/")) != u"[1]")
        throw std::runtime_error("the warm-up request failed");
    // The peak so far belongs to the start; count from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = Bench::statusKiB("VmRSS");
    handle(kind);
    std::printf("%ld\n", Bench::statusKiB("VmHWM") - before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2]);

    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("served"));
    const auto write = [&](const std::string& path, const std::string& bytes) {
        const QString file = data + QString::fromStdString(path);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            throw std::runtime_error("cannot write " + path);
    };
    write("/warm.json", "[1]");
    std::vector<std::size_t> sizes;
    for (const Kind& k : kKinds) {
        const std::string bytes = k.make(k.bytes);
        sizes.push_back(bytes.size());
        write(k.path, bytes);
    }

    FakeService::Options options;
    options.dataFolder = data.toStdString();
    FakeService::Server server(options);
    server.start();
    // The child reads its settings and data folder from the environment.
    const QString home = scratch.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("XDG_DATA_HOME", home.toUtf8());
    qputenv("SORBANE_FILE_SERVER_URL", QByteArray::fromStdString(server.baseUrl()));
    qputenv("SORBANE_VENDOR_LIST_URL", QByteArray::fromStdString(server.baseUrl()));
    qputenv("SORBANE_FILE_SERVER_USER", QByteArray::fromStdString(options.user));
    qputenv("SORBANE_FILE_SERVER_PASSWORD", QByteArray::fromStdString(options.password));
    qputenv("SORBANE_CA_FILE", QByteArray::fromStdString(server.caFile()));

    bool met = true;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& k = kKinds[i];
        Bench::Samples added;
        for (int r = 0; r < 5; ++r) {
            QDir(home).removeRecursively();
            QDir().mkpath(home);
            added.add(Bench::runSelf({"--once", k.name}));
        }
        const double replyKiB = double(sizes[i]) / 1024;
        Bench::Row row{std::string("peak memory of one accepted reply: ") + k.name,
                       Bench::format("%.1f MB added (min %.1f)", added.median() / 1024, added.min() / 1024),
                       Bench::format("%.1f MB reply", replyKiB / 1024),
                       added.median() / replyKiB,
                       Bench::Goal::AtMost,
                       3.0};
        row.print();
        met = met && row.met();
    }
    return met ? 0 : 1;
}
