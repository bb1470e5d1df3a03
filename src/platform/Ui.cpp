#include "platform/Ui.h"

#include "platform/ModuleState.h"
#include "platform/Seams.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>
#include <cstdio>

namespace Ui {
namespace {

// Debug-log lines reach standard error only when asked for: a terminal the program runs from stays quiet.
// QT_LOGGING_RULES="sorbane.debuglog.debug=true" asks through Qt's rules.
Q_LOGGING_CATEGORY(debugLogCategory, "sorbane.debuglog", QtInfoMsg)

// Without windows (tools, a program that has no application object yet) messages go to the standard error
// stream and questions take their safe answer.
class ConsoleSeam final : public Seam {
public:
    void messageBox(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }

    Answer ask(const Question& q) override {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.message), qPrintable(q.explanation));
        return q.cancelCaption.isEmpty() ? Answer::Action : Answer::Cancel;
    }

    int runModal(QDialog&) override { return 0; } // QDialog::Rejected: nobody could answer it

    void debugLog(const QString& line) override {
        QByteArray utf8 = line.toUtf8();
        // Escaped as the system log gets it: text from outside neither splits the line nor reaches the terminal
        // as control sequences.
        if (debugLogOnStderr())
            std::fprintf(stderr, "%s\n", SystemLog::escaped(utf8).constData());
        SystemLog::write(std::move(utf8));
    }
};

ConsoleSeam g_console;
Seam* g_program = nullptr;

// The faults told while the outermost OneBoxPerFault lives.
int g_oneBoxDepth = 0;
QSet<QString> g_faultsTold;

const bool g_registered = (ModuleState::registerReset([] {
                               g_oneBoxDepth = 0;
                               g_faultsTold.clear();
                           }),
                           true);

} // namespace

bool debugLogOnStderr() {
    // Asked for every line: the usual answer (not set) is had without copying the variable.
    if (!qEnvironmentVariableIsEmpty(kDebugStderrVariable) && qgetenv(kDebugStderrVariable) != "0")
        return true;
    return debugLogCategory().isDebugEnabled();
}

Seam& seam() {
    if (Seam* installed = Seams::active().ui)
        return *installed;
    return g_program ? *g_program : g_console;
}
void setProgramSeam(Seam* s) {
    g_program = s;
}
Seam& consoleSeam() {
    return g_console;
}

OneBoxPerFault::OneBoxPerFault() {
    ++g_oneBoxDepth;
}

OneBoxPerFault::~OneBoxPerFault() {
    if (g_oneBoxDepth > 0 && --g_oneBoxDepth == 0)
        g_faultsTold.clear();
}

void MsgBoxOnce(const QString& fault, const QString& text) {
    if (g_oneBoxDepth > 0) {
        if (g_faultsTold.contains(fault)) {
            debugLogWithPath(text);
            return;
        }
        g_faultsTold.insert(fault);
    }
    MsgBox(text);
}

void debugLogWithPath(const QString& line) {
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    debugLog(exe + QStringLiteral(": ") + line);
}

bool ShowURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto") ||
        (scheme != u"mailto" && url.host().isEmpty()))
        return false;
    if (const auto& seam = Seams::active().showURL) {
        seam(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace Ui
