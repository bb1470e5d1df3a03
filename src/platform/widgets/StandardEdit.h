#pragma once
// The Edit menu's standard commands on the control that has the keyboard focus: a text field, a text area or the
// text part of an editable popup. No window handles these commands itself; like a desktop framework does, the menu
// applies them to the focused text and offers each one only when that text can take it (Copy needs a selection,
// Paste a writable field and text on the clipboard, Undo something to undo). A password field never gives its
// text away: Cut and Copy are not offered there.
#include <QString>

class QWidget;

namespace StandardEdit {

enum class Command { Undo, Cut, Copy, Paste, Clear, SelectAll };

// Whether the command would do something on that widget now; false for a widget that holds no text.
bool canDo(Command command, QWidget* target);
// Carries the command out when canDo allows it; true when it did.
bool perform(Command command, QWidget* target);

} // namespace StandardEdit
