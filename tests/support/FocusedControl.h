#pragma once
// Keyboard focus as a user meets it: which control of a form holds it, and switching to another window and back.
#include "platform/widgets/Control.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

// The control that holds the keyboard focus, also through a widget of its own (a list's viewport, an editable
// popup's field): its name, empty when no control holds the focus.
inline QString focusedControl() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (const Control* c = Control::fromObject(w))
            return c->Name();
    return {};
}

// Another window made the active one, then this window again. False when either did not become active.
inline bool activateAnotherWindowAndBack(QWidget& window) {
    QWidget other;
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other))
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}
