#pragma once
// The Qt application, with our promise that an exception leaving an event handler is reported and the
// program goes on.
#include <QApplication>

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
