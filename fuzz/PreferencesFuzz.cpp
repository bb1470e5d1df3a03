// Feeds arbitrary bytes to the preferences reader as the file's contents, the way a damaged, hand-edited or
// foreign file arrives at start-up. Besides crashes and sanitizer findings it checks that reading never raises,
// and that what was read survives a write and a second read unchanged (the dates as calendar days, the mode as
// its number, the scales as the writer carried them).
#include "FuzzEnvironment.h"

#include "cutter/Cutter.h"
#include "cutter/CutterTransport.h"
#include "cutter/CutterUtilities.h"
#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A USB cutter that is never there: the reader opens a stored USB cutter at once.
class AbsentCutter : public CutterTransport {
    bool Connect() override { return false; }
    bool WriteRaw(int, const QByteArray&) override { return false; }
    int LastError() const override { return -4; }
    void Close() override {}
};

struct State {
    QString cutter; // name, how it is reached
    int advanced = 0;
    QString eula, stage, dates;
    QStringList scales;

    bool operator==(const State&) const = default;
};

QString day(const std::optional<QDateTime>& d) {
    return d ? d->date().toString(Qt::ISODate) : QStringLiteral("-");
}

State current() {
    State s;
    if (const auto& c = CutterUtilities::mycutter)
        s.cutter = c->DeviceName + u'\n' +
                   (CutterUtilities::CUPS ? "CUPS " + c->QueName
                                          : QString::number(c->VendorID) + ' ' + QString::number(c->ProductID));
    s.advanced = Module1::Advanced;
    s.eula = Module1::Eula;
    s.stage = App::Astage;
    s.dates = day(Module1::UpgradeCheck) + ' ' + day(Module1::FilterCheck) + ' ' + day(Module1::CalibrationCheck);
    for (const Scale& sc : Module1::ScaledPaths)
        s.scales << sc.Path + u'\n' + sc.X + u'\n' + sc.Y;
    return s;
}

void resetState() {
    Module1::resetState();
    CutterUtilities::mycutter.reset();
    CutterUtilities::CUPS = false;
    App::Astage.clear();
}

QString g_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, true);
    Seams::active().cutterTransport = [] { return std::make_unique<AbsentCutter>(); };
    g_file = QDir(RORA::AppSupport()).filePath(App::Appname() + ".json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetState();
    {
        QFile f(g_file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        Module1::UTL_ReadPrefs();
        const State read = current();
        Module1::UTL_WritePrefs();
        State written = current(); // the writer reloads the scales from the table
        written.dates = read.dates;
        resetState();
        Module1::UTL_ReadPrefs();
        State again = current();
        if (again.cutter != read.cutter || again.advanced != (read.advanced == 1 ? 1 : 0) || again.eula != read.eula ||
            again.stage != read.stage || again.dates != read.dates || again.scales != written.scales) {
            std::fprintf(stderr, "a second read differs:\n%s\n---\n%s\n", qPrintable(read.cutter + read.dates),
                         qPrintable(again.cutter + again.dates));
            std::abort();
        }
    } catch (...) {
        std::fprintf(stderr, "the reader raised\n");
        std::abort();
    }
    return 0;
}
