#pragma once
// The one seam through which the program talks to the user outside its own windows: message boxes, modal
// questions, modal windows and the system debug log. Tests install their own Seam to record and answer. No
// window code here: the message boxes come with the widget kit (platform/widgets/Application.h).
// Message boxes, questions and modal windows are waits of the busy state (platform/Busy.h).
#include "platform/Busy.h"

#include <QString>
#include <QStringList>

class QDialog;
class QUrl;

namespace Ui {

// A modal question: the message in bold, an explanation below, and up to three buttons. An empty caption
// leaves that button out.
struct Question {
    QString message;
    QString explanation;
    QString actionCaption = QStringLiteral("OK");
    QString cancelCaption;
    QString alternateCaption;
    enum class Icon { Note, Caution, Stop, Question } icon = Icon::Note;
};

enum class Answer { Action, Cancel, Alternate };

class Seam {
public:
    virtual ~Seam() = default;
    virtual void messageBox(const QString& text) = 0;
    virtual Answer ask(const Question& q) = 0;
    // Runs a window modally and returns its result code (QDialog::Accepted / Rejected or the dialog's own).
    virtual int runModal(QDialog& dialog) = 0;
    virtual void debugLog(const QString& line) = 0;
};

// The seam in use: the one in the seams (platform/Seams.h, tests), else the program's (message boxes, installed
// by the application object of the widget kit), else the console's (standard error and syslog; questions take
// their safe answer).
Seam& seam();
// The program's own seam (not owned); nullptr leaves the console's.
void setProgramSeam(Seam* s);
// The console's seam, for a seam that only changes how the user is asked.
Seam& consoleSeam();

inline void MsgBox(const QString& text) {
    Busy::Wait wait;
    seam().messageBox(text);
}
inline Answer ask(const Question& q) {
    Busy::Wait wait;
    return seam().ask(q);
}
// Not a wait here: a window's own modal loop leaves that window free, so the seam that runs the loop marks it
// (Busy::Wait wait(&dialog)).
inline int runModal(QDialog& d) {
    return seam().runModal(d);
}
// One box per fault at start-up. A wrong account or a folder that cannot be written fails every download or
// write of the start the same way; the user needs to hear it once. While a OneBoxPerFault lives (the program's
// start holds one), a message told with MsgBoxOnce for a fault already told goes to the debug log instead.
// Outside one, every message is shown. Main thread only.
class OneBoxPerFault {
public:
    OneBoxPerFault();
    ~OneBoxPerFault();
    OneBoxPerFault(const OneBoxPerFault&) = delete;
    OneBoxPerFault& operator=(const OneBoxPerFault&) = delete;
};
// fault names the cause, not the message: two texts about one fault (two files the account was refused for)
// share it.
void MsgBoxOnce(const QString& fault, const QString& text);

// System.DebugLog: one line to the system log. The console's seam (and so the program's) writes it to the
// system log (the journal) always and to standard error only when debugLogOnStderr() says so.
inline void debugLog(const QString& line) {
    seam().debugLog(line);
}
// The environment variable that copies the debug log to standard error: set and not "0".
inline constexpr char kDebugStderrVariable[] = "SORBANE_DEBUG_STDERR";
// Whether debug-log lines go to standard error as well: SORBANE_DEBUG_STDERR is set and not "0", or Qt's
// logging rules enable the category "sorbane.debuglog" for debug messages
// (QT_LOGGING_RULES="sorbane.debuglog.debug=true"). Read at every line.
bool debugLogOnStderr();
// A debug-log line prefixed with the executable's path, for problems the user need not see.
void debugLogWithPath(const QString& line);
// Opens a web address (http, https or mailto) in the user's default browser, which runs on its own. An address
// of any other kind (a local file, a program's own scheme) is not opened: it could start a program. True when it
// was handed to the browser.
bool ShowURL(const QUrl& url);

} // namespace Ui
