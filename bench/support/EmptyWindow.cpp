// The start-up reference: an empty Qt Widgets window of the main window's size, shown at once. With the argument
// "furnished" it has what any main window of the program's kind has, a menu bar and a line of text, and nothing
// else: the floor for a window that draws text.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("EmptyWindow"));
    window.resize(1330, 700);
    if (argc > 1 && std::strcmp(argv[1], "furnished") == 0) {
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.setCentralWidget(new QLabel(QStringLiteral("Plotter Selected: "), &window));
    }
    window.show();
    return app.exec();
}
