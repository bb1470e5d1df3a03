#include "platform/widgets/Application.h"

#include "platform/Exceptions.h"
#include "platform/Ui.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Ui::setProgramSeam(&desktopSeam());
}

GuardedApplication::~GuardedApplication() {
    Ui::setProgramSeam(nullptr);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    Guard::run([&] { result = QApplication::notify(receiver, event); });
    return result;
}
