#include "platform/Exceptions.h"

#include "platform/Ui.h"

#include <QRegularExpression>
#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <execinfo.h>
#include <memory>
#include <typeinfo>

namespace {
QString demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? QString::fromUtf8(out.get()) : QString::fromUtf8(name);
}

std::vector<void*> captureFrames() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    return std::vector<void*>(frames, frames + std::max(n, 0));
}

// The exceptions' own constructors, which lead every captured stack ("NilObjectException::RuntimeException(").
bool isExceptionConstructor(const QString& frame) {
    static const QRegularExpression constructor(QStringLiteral("^(\\w+::)*\\w*Exception::\\w*Exception\\("));
    return constructor.match(frame).hasMatch();
}

// One frame of backtrace_symbols ("module(mangled+0x1c) [0x7f...]") as "function+0x1c (module)"; a frame
// whose function is not exported keeps the module's offset.
QString frameText(const char* symbol) {
    QString line = QString::fromUtf8(symbol); // not const, so returning it whole moves it
    const qsizetype open = line.indexOf(u'(');
    const qsizetype close = open < 0 ? -1 : line.indexOf(u')', open);
    if (close < 0)
        return line;
    const QString module = line.left(open).section(u'/', -1);
    const QString inside = line.mid(open + 1, close - open - 1);
    const qsizetype plus = inside.lastIndexOf(u'+');
    const QString name = plus < 0 ? inside : inside.left(plus);
    const QString offset = plus < 0 ? QString() : inside.mid(plus);
    if (name.isEmpty())
        return module + offset + line.mid(close + 1);
    return demangle(name.toUtf8().constData()) + offset + QStringLiteral(" (") + module + u')';
}

QStringList namedFrames(std::vector<void*> frames) {
    QStringList lines;
    const int n = static_cast<int>(frames.size());
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames.data(), n), std::free);
    if (!symbols)
        return lines;
    for (int i = 0; i < n; ++i)
        lines << frameText(symbols.get()[i]);
    return lines;
}

// The stack of the report being made, from the function that caught the error outwards: an exception that is no
// RuntimeException (the standard library's, a third party's) carries no stack of its own, and where it was
// caught still tells which event let it out.
QStringList catchingStack() {
    QStringList frames = namedFrames(captureFrames());
    qsizetype first = 0;
    const qsizetype lookAhead = std::min<qsizetype>(frames.size(), 8);
    for (qsizetype i = 0; i < lookAhead; ++i) {
        if (frames[i].startsWith(QStringLiteral("Guard::")))
            first = i + 1;
    }
    return frames.mid(first);
}

QString className(const std::exception& e) {
    return demangle(typeid(e).name());
}
} // namespace

RuntimeException::RuntimeException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message), m_frames(captureFrames()) {}

const QStringList& RuntimeException::stack() const {
    if (!m_stack) {
        const QStringList frames = namedFrames(m_frames);
        // The stack begins where the error was raised: after the capture (and a sanitizer's frame around it) and
        // the exceptions' own constructors.
        qsizetype first = 0;
        const qsizetype lookAhead = std::min<qsizetype>(frames.size(), 8);
        for (qsizetype i = 0; i < lookAhead; ++i) {
            if (isExceptionConstructor(frames[i]))
                first = i + 1;
        }
        m_stack = std::make_shared<QStringList>(frames.mid(first));
    }
    return *m_stack;
}

RuntimeException::RuntimeException(const QString& message, int errorNumber) : RuntimeException(message) {
    m_errorNumber = errorNumber;
}

namespace Guard {

QString report(const std::exception& e) {
    QString text = className(e) + QStringLiteral("\n\n");
    if (auto* rt = dynamic_cast<const RuntimeException*>(&e)) {
        text += rt->stack().join(u'\n');
    } else {
        text += QString::fromUtf8(e.what());
    }
    return text;
}

QString logReport(const std::exception& e) {
    QString text = QStringLiteral("Unhandled ") + className(e) + QStringLiteral(": ");
    if (auto* rt = dynamic_cast<const RuntimeException*>(&e)) {
        text += rt->message();
        for (const QString& frame : rt->stack())
            text += QStringLiteral("\n    at ") + frame;
    } else {
        text += QString::fromUtf8(e.what());
        text += QStringLiteral("\n    caught");
        for (const QString& frame : catchingStack())
            text += QStringLiteral("\n    at ") + frame;
    }
    return text;
}

void reportUnhandled(const std::exception& e) {
    Ui::debugLogWithPath(logReport(e));
    Ui::MsgBox(report(e));
}

void reportUnknown() {
    Ui::debugLogWithPath(QStringLiteral("Unhandled exception of an unknown type"));
    Ui::MsgBox(QStringLiteral("UnknownException\n\n"));
}

} // namespace Guard
