/*
 * Reports held modifier keys: Shift and Alt come from a source set in the seams if there is one,
 * Control from Qt alone.
 */
#include "geometry/Keyboard.h"

#include "platform/Seams.h"

#include <QGuiApplication>

namespace Keyboard {

bool ShiftKey() {
    // An empty source tests false, so the call falls through to the window system's live state.
    if (const auto& source = Seams::active().shiftKey)
        return source();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool AltKey() {
    if (const auto& source = Seams::active().altKey)
        return source();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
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

} // namespace Keyboard
