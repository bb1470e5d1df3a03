#include "geometry/Keyboard.h"

#include "platform/Seams.h"

#include <QGuiApplication>

namespace Keyboard {

bool ShiftKey() {
    if (const auto& source = Seams::active().shiftKey)
        return source();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace Keyboard
