#include "platform/Application.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sorbane"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
