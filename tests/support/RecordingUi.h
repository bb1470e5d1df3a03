#pragma once
// A UI seam for tests: records every message, question, modal window and debug-log line, and answers from
// queues (or a handler) so no test ever waits on a modal dialog.
#include "platform/Ui.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class RecordingUi : public Ui::Seam {
public:
    QStringList messages;
    std::vector<Ui::Question> questions;
    QStringList modalWindows; // class names of windows run modally
    QStringList logLines;

    // Answers given to ask(), in order; when empty, the default answer.
    std::deque<Ui::Answer> answers;
    Ui::Answer defaultAnswer = Ui::Answer::Cancel;
    // Called for runModal(); returns the result code. Default: reject.
    std::function<int(QDialog&)> modalHandler;

    void messageBox(const QString& text) override { messages << text; }
    Ui::Answer ask(const Ui::Question& q) override {
        questions.push_back(q);
        if (answers.empty())
            return defaultAnswer;
        const Ui::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    int runModal(QDialog& dialog) override {
        modalWindows << QString::fromUtf8(dialog.metaObject()->className());
        return modalHandler ? modalHandler(dialog) : QDialog::Rejected;
    }
    void debugLog(const QString& line) override { logLines << line; }
};

// The recording seam installed for the running test (a fresh one per test).
RecordingUi& testUi();
