#include "platform/LazyLibrary.h"

#include <dlfcn.h>

void LazyLibrary::open() {
    std::call_once(opened_, [this] {
        // Local: its symbols serve only the look-ups below, never the program's other libraries.
        handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = ::dlerror();
            error_ = QStringLiteral("%1 cannot be loaded: %2")
                         .arg(QString::fromUtf8(soname_), why ? QString::fromLocal8Bit(why) : QString());
        }
    });
}

void* LazyLibrary::symbol(const char* name) {
    open();
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

QString LazyLibrary::error() {
    open();
    return error_;
}
