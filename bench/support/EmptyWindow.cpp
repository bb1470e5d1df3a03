// The start-up references, plain Qt Widgets linked against nothing of ours and shown at once at the main window's
// size. With the argument "furnished": a plain window with a menu bar and a line of text, which loads a font and
// draws its glyphs as every window of the program's kind must; the floor the program's start is held to. Without
// it: an empty window, which draws no text and so never loads a font, for information.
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
