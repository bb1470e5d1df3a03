#pragma once
// A UI seam that shows questions in the program's own message box, as the user sees it: once the box is up it is
// rendered to screenshots/<picture>.png (when a picture is named), its buttons and text are noted, and its
// default button is pressed. Everything is recorded as RecordingUi records it.
#include "platform/widgets/Application.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

class ShowingUi : public RecordingUi {
public:
    QString picture;     // the screenshot's name; none when empty
    QStringList buttons; // of the last box shown
    QString text;        // of the last box: its text, a line break, its informative text

    Ui::Answer ask(const Ui::Question& q) override {
        RecordingUi::ask(q);
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->deleteLater();
            poll->stop();
            if (!picture.isEmpty())
                TestEnv::renderToPng(box, picture);
            buttons.clear();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            text = box->text() + u'\n' + box->informativeText();
            box->defaultButton()->click();
        });
        poll->start(20);
        return GuardedApplication::desktopSeam().ask(q);
    }
};
