#include "platform/Ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <syslog.h>

namespace Ui {
namespace {

class RealSeam final : public Seam {
public:
    void messageBox(const QString& text) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            return;
        }
        QMessageBox box;
        box.setText(text);
        box.exec();
    }

    Answer ask(const Question& q) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return q.cancelCaption.isEmpty() ? Answer::Action : Answer::Cancel;
        QMessageBox box;
        switch (q.icon) {
        case Question::Icon::Note:
            box.setIcon(QMessageBox::Information);
            break;
        case Question::Icon::Caution:
            box.setIcon(QMessageBox::Warning);
            break;
        case Question::Icon::Stop:
            box.setIcon(QMessageBox::Critical);
            break;
        case Question::Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        }
        box.setText(q.message);
        box.setInformativeText(q.explanation);
        QPushButton* action = box.addButton(q.actionCaption, QMessageBox::AcceptRole);
        QPushButton* cancel =
            q.cancelCaption.isEmpty() ? nullptr : box.addButton(q.cancelCaption, QMessageBox::RejectRole);
        QPushButton* alternate =
            q.alternateCaption.isEmpty() ? nullptr : box.addButton(q.alternateCaption, QMessageBox::DestructiveRole);
        box.setDefaultButton(action);
        if (cancel)
            box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == action)
            return Answer::Action;
        if (alternate && box.clickedButton() == alternate)
            return Answer::Alternate;
        return Answer::Cancel;
    }

    int runModal(QDialog& dialog) override { return dialog.exec(); }

    void debugLog(const QString& line) override {
        const QByteArray utf8 = line.toUtf8();
        std::fprintf(stderr, "%s\n", utf8.constData());
        syslog(LOG_USER | LOG_NOTICE, "%s", utf8.constData());
    }
};

RealSeam g_real;
Seam* g_current = nullptr;

} // namespace

Seam& seam() {
    return g_current ? *g_current : g_real;
}
void setSeam(Seam* s) {
    g_current = s;
}

int runModal(QDialog& d) {
    Busy::Wait wait(&d);
    return seam().runModal(d);
}

void debugLogWithPath(const QString& line) {
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    debugLog(exe + QStringLiteral(": ") + line);
}

} // namespace Ui
