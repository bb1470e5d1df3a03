/*
 * Decides whether an edit command can act on a widget and carries it out there. Both entry points
 * resolve the target the same way: first to a line edit, either the widget itself or the one
 * inside an editable combo box, then to a QTextEdit or QPlainTextEdit. Each kind has a pair of
 * helpers, one that tests and one that acts; the acting one tests nothing itself and relies on
 * canDo having passed. No state is kept between calls, so every answer reflects the widget and
 * clipboard at that moment.
 */
#include "platform/widgets/StandardEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace StandardEdit {
namespace {

bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// An editable popup types into its own line edit.
QLineEdit* lineEditOf(QWidget* target) {
    // Null means no line edit to act on; a combo box that isn't editable ends up here too, and
    // canDo then refuses it.
    if (auto* field = qobject_cast<QLineEdit*>(target))
        return field;
    if (auto* combo = qobject_cast<QComboBox*>(target))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

bool canDoLine(Command command, const QLineEdit& f) {
    // Any echo mode but Normal counts as secret, so NoEcho and PasswordEchoOnEdit block Cut and
    // Copy as well.
    const bool secret = f.echoMode() != QLineEdit::Normal;
    switch (command) {
    case Command::Undo:
        return !f.isReadOnly() && f.isUndoAvailable();
    case Command::Cut:
        return !secret && !f.isReadOnly() && f.hasSelectedText();
    case Command::Copy:
        return !secret && f.hasSelectedText();
    case Command::Paste:
        return !f.isReadOnly() && clipboardHasText();
    case Command::Clear:
        // The selection is required because del() without one removes the character after the
        // cursor: with the cursor between A and B in "AB", B would go.
        return !f.isReadOnly() && f.hasSelectedText();
    case Command::SelectAll:
        return !f.text().isEmpty();
    }
    return false;
}

void performLine(Command command, QLineEdit& f) {
    switch (command) {
    case Command::Undo:
        f.undo();
        break;
    case Command::Cut:
        f.cut();
        break;
    case Command::Copy:
        f.copy();
        break;
    case Command::Paste:
        f.paste();
        break;
    case Command::Clear:
        f.del(); // with a selection: removes exactly the selection
        break;
    case Command::SelectAll:
        f.selectAll();
        break;
    }
}

// QTextEdit and QPlainTextEdit offer the same operations without a common base.
template <class T> bool canDoText(Command command, const T& t) {
    const bool selection = t.textCursor().hasSelection();
    switch (command) {
    case Command::Undo:
        return !t.isReadOnly() && t.document()->isUndoAvailable();
    case Command::Cut:
        return !t.isReadOnly() && selection;
    case Command::Copy:
        return selection;
    case Command::Paste:
        // The widget judges the clipboard itself, as a rich QTextEdit can take more than plain
        // text.
        return !t.isReadOnly() && t.canPaste();
    case Command::Clear:
        return !t.isReadOnly() && selection;
    case Command::SelectAll:
        return !t.document()->isEmpty();
    }
    return false;
}

template <class T> void performText(Command command, T& t) {
    switch (command) {
    case Command::Undo:
        t.undo();
        break;
    case Command::Cut:
        t.cut();
        break;
    case Command::Copy:
        t.copy();
        break;
    case Command::Paste:
        t.paste();
        break;
    case Command::Clear:
        // textCursor() returns a copy, but its edit reaches the shared document and can be undone;
        // clear() would empty the whole text.
        t.textCursor().removeSelectedText();
        break;
    case Command::SelectAll:
        t.selectAll();
        break;
    }
}

} // namespace

bool canDo(Command command, QWidget* target) {
    if (!target || !target->isEnabled())
        return false;
    if (QLineEdit* f = lineEditOf(target))
        return canDoLine(command, *f);
    if (auto* t = qobject_cast<QTextEdit*>(target))
        return canDoText(command, *t);
    if (auto* t = qobject_cast<QPlainTextEdit*>(target))
        return canDoText(command, *t);
    return false;
}

bool perform(Command command, QWidget* target) {
    // Tested again here, since the selection or clipboard may have changed since the command was
    // offered.
    if (!canDo(command, target))
        return false;
    if (QLineEdit* f = lineEditOf(target))
        performLine(command, *f);
    else if (auto* t = qobject_cast<QTextEdit*>(target))
        performText(command, *t);
    else if (auto* t = qobject_cast<QPlainTextEdit*>(target))
        performText(command, *t);
    return true;
}

} // namespace StandardEdit
