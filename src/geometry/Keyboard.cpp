#include "geometry/Keyboard.h"

#include "platform/ModuleState.h"

#include <QGuiApplication>

namespace Keyboard {
namespace {
std::function<bool()> g_source;
const bool registered = (ModuleState::registerReset([] { g_source = nullptr; }), true);
} // namespace

bool ShiftKey() {
    if (g_source)
        return g_source();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool ControlKey() {
    // Qt reports the Control key of a Mac keyboard as Meta.
#ifdef Q_OS_MACOS
    constexpr Qt::KeyboardModifier kControl = Qt::MetaModifier;
#else
    constexpr Qt::KeyboardModifier kControl = Qt::ControlModifier;
#endif
    return QGuiApplication::keyboardModifiers().testFlag(kControl);
}

void setShiftKeySource(std::function<bool()> source) {
    g_source = std::move(source);
}

} // namespace Keyboard
