#pragma once
// Keyboard state read while handling a key or a click: whether Shift or Control is held. The nesting canvas's arrow
// keys arrive as the characters 28 (left), 29 (right), 30 (up) and 31 (down).
#include <QChar>

namespace Keyboard {

inline constexpr char16_t LeftArrow = 28;
inline constexpr char16_t RightArrow = 29;
inline constexpr char16_t UpArrow = 30;
inline constexpr char16_t DownArrow = 31;

// True while a Shift key is down (asks the window system unless the seams give another source).
bool ShiftKey();
// True while an Alt key is down, the same way. It stands for the Option key too: on Linux and Windows the key in
// Option's place is Alt.
bool AltKey();
// True when the Control key was down for the input event being handled (not the keyboard's state now): a
// click made with Control held counts as a Control-click however quickly the key is let go.
bool ControlKey();

} // namespace Keyboard
