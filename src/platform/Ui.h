#pragma once
// The one seam through which the program talks to the user outside its own windows: message boxes, modal
// questions, modal windows and the system debug log. Tests install their own Seam to record and answer.
// Message boxes, questions and modal windows are waits of the busy state (platform/Busy.h).
#include "platform/Busy.h"

#include <QString>
#include <QStringList>

class QDialog;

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

// The seam in use; the real one (Qt message boxes, stderr + syslog) unless a test installed another.
Seam& seam();
// Installs a seam (not owned); nullptr restores the real one.
void setSeam(Seam* s);

inline void MsgBox(const QString& text) {
    Busy::Wait wait;
    seam().messageBox(text);
}
inline Answer ask(const Question& q) {
    Busy::Wait wait;
    return seam().ask(q);
}
// The dialog itself may close, and its own timers fire, while it runs.
int runModal(QDialog& d);
// System.DebugLog: one line to the system log.
inline void debugLog(const QString& line) {
    seam().debugLog(line);
}
// A debug-log line prefixed with the executable's path, for problems the user need not see.
void debugLogWithPath(const QString& line);

} // namespace Ui
