#pragma once
// The Qt application, with our promise that an exception leaving an event handler is reported and the
// program goes on. While it exists, the UI seam shows real message boxes and dialogs.
#include <QApplication>

namespace Ui {
class Seam;
}

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;

    // Message boxes and modal dialogs on the screen.
    static Ui::Seam& desktopSeam();
};
