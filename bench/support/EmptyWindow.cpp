// The start-up reference: an empty Qt Widgets window of the main window's size, shown at once.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("EmptyWindow"));
    window.resize(1330, 700);
    window.show();
    return app.exec();
}
