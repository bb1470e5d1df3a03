#include "platform/Exceptions.h"

#include "platform/Ui.h"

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

QStringList captureStack() {
    void* frames[48];
    const int n = backtrace(frames, 48);
    QStringList lines;
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
    if (!symbols)
        return lines;
    // Skip the capture itself and the exception's constructor.
    for (int i = 2; i < n; ++i)
        lines << QString::fromUtf8(symbols.get()[i]);
    return lines;
}
} // namespace

RuntimeException::RuntimeException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message), m_stack(captureStack()) {}

RuntimeException::RuntimeException(const QString& message, int errorNumber) : RuntimeException(message) {
    m_errorNumber = errorNumber;
}

namespace Guard {

QString report(const std::exception& e) {
    QString text = demangle(typeid(e).name()) + QStringLiteral("\n\n");
    if (auto* rt = dynamic_cast<const RuntimeException*>(&e)) {
        text += rt->stack().join(u'\n');
    } else {
        text += QString::fromUtf8(e.what());
    }
    return text;
}

void reportUnhandled(const std::exception& e) {
    Ui::MsgBox(report(e));
}

void reportUnknown() {
    Ui::MsgBox(QStringLiteral("UnknownException\n\n"));
}

} // namespace Guard
