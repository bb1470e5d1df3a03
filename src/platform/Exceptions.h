#pragma once
// The run-time errors the program's logic raises and lets pass to the caller. Each keeps the call stack of
// the place that raised it, so the unhandled-error report can show where it came from.
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const QString& message = QString());
    // With the number of the error (a socket's or a file system's code), which messages show beside the text.
    RuntimeException(const QString& message, int errorNumber);
    const QString& message() const { return m_message; }
    // The call stack where the error was raised, innermost first, one frame a line: the function's name (when
    // the module exports it) + offset, then the module.
    const QStringList& stack() const;
    // 0 when the error has no number of its own.
    int ErrorNumber() const { return m_errorNumber; }

private:
    QString m_message;
    int m_errorNumber = 0;
    // The return addresses, named only when the stack is asked for: most errors are caught on the way and never
    // shown.
    std::vector<void*> m_frames;
    mutable std::shared_ptr<QStringList> m_stack;
};

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names the class, where parentheses cannot stand.
#define SORBANE_EXCEPTION(Name)                                                                                        \
    class Name : public RuntimeException {                                                                             \
    public:                                                                                                            \
        using RuntimeException::RuntimeException;                                                                      \
    };
// NOLINTEND(bugprone-macro-parentheses)

SORBANE_EXCEPTION(NilObjectException)
SORBANE_EXCEPTION(OutOfBoundsException)
SORBANE_EXCEPTION(UnsupportedOperationException)
SORBANE_EXCEPTION(InvalidArgumentException)
SORBANE_EXCEPTION(IOException)
SORBANE_EXCEPTION(DatabaseException)
SORBANE_EXCEPTION(KeyNotFoundException)
SORBANE_EXCEPTION(TypeMismatchException)
SORBANE_EXCEPTION(ThreadAccessingUIException)

#undef SORBANE_EXCEPTION

namespace Guard {

// The report of an error that reached the top of an event, as the user sees it: the error's class name, an
// empty line, then its call stack as far as it is known (the error's text for an error without a stack).
QString report(const std::exception& e);
// The same for the debug log, with the error's message: "Unhandled <class>: <message>", then the stack (for an
// error that carries none, "caught" and the stack of the place that caught it).
QString logReport(const std::exception& e);
// Writes logReport to the debug log and shows report through the UI seam; the program goes on.
void reportUnhandled(const std::exception& e);
void reportUnknown();

// Runs f; an exception leaving it is reported, never propagated. Returns false when one was caught.
template <class F> bool run(F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        reportUnhandled(e);
    } catch (...) {
        reportUnknown();
    }
    return false;
}

} // namespace Guard
