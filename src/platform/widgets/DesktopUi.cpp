// The program's own UI seam: Qt message boxes and modal dialogs; the debug log as on the console.
#include "platform/widgets/Application.h"
#include "platform/widgets/EarlyFonts.h"

#include "platform/Busy.h"
#include "platform/Ui.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

class DesktopSeam final : public Ui::Seam {
public:
    void messageBox(const QString& text) override {
        EarlyFonts::finish();
        QMessageBox box;
        box.setText(text);
        box.exec();
    }

    Ui::Answer ask(const Ui::Question& q) override {
        EarlyFonts::finish();
        QMessageBox box;
        switch (q.icon) {
        case Ui::Question::Icon::Note:
            box.setIcon(QMessageBox::Information);
            break;
        case Ui::Question::Icon::Caution:
            box.setIcon(QMessageBox::Warning);
            break;
        case Ui::Question::Icon::Stop:
            box.setIcon(QMessageBox::Critical);
            break;
        case Ui::Question::Icon::Question:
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
            return Ui::Answer::Action;
        if (alternate && box.clickedButton() == alternate)
            return Ui::Answer::Alternate;
        return Ui::Answer::Cancel;
    }

    int runModal(QDialog& dialog) override {
        // The dialog's own loop: it may close, and its own timers fire, while everything else waits. (It was built,
        // faces and all, before it came here: a Window waits for the faces as it is made.)
        Busy::Wait wait(&dialog);
        return dialog.exec();
    }

    void debugLog(const QString& line) override { Ui::consoleSeam().debugLog(line); }
};

DesktopSeam g_desktop;

} // namespace

Ui::Seam& GuardedApplication::desktopSeam() {
    return g_desktop;
}
