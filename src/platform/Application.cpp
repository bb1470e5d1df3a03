/*
 * Routes Qt's event delivery through Guard::run and returns its answer.
 */
#include "platform/Application.h"

#include "platform/Exceptions.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // Stays false if a handler throws before the assignment.
    bool result = false;
    Guard::run([&] { result = QApplication::notify(receiver, event); });
    return result;
}
