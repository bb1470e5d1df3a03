#pragma once
// What every fuzz target that reaches the program's state needs: a Qt core application, a data folder of its
// own (in TMPDIR; /dev/shm keeps the database in memory), settings without a file, and a user who is never asked.
#include "data/App.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace FuzzEnvironment {

class SilentUi : public Ui::Seam {
public:
    // The latest messages (a target that looks at them clears them before each input).
    void messageBox(const QString& text) override {
        if (messages.size() >= 100)
            messages.removeFirst();
        messages << text;
    }
    Ui::Answer ask(const Ui::Question&) override { return Ui::Answer::Cancel; }
    int runModal(QDialog&) override { return 0; }
    void debugLog(const QString&) override {}
    QStringList messages;
};

inline SilentUi& ui() {
    static SilentUi seam;
    return seam;
}

// Call from LLVMFuzzerInitialize. With a database, the program's local database is created in the data folder.
inline void start(int* argc, char*** argv, bool database) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qunsetenv("SORBANE_SETTINGS");
    Settings::reload();
    Seams::active().ui = &ui();
    if (database && !App::dbCheck()) {
        std::fprintf(stderr, "no local database\n");
        std::abort();
    }
}

// Stops the run with a message (a finding).
[[noreturn]] inline void finding(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

} // namespace FuzzEnvironment
