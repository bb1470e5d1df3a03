#pragma once
// The control of a form that holds the keyboard focus, also through a widget of its own (a list's viewport, an
// editable popup's field): its name, empty when no control holds the focus.
#include "platform/widgets/Control.h"

#include <QApplication>
#include <QString>
#include <QWidget>

inline QString focusedControl() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (const Control* c = Control::fromObject(w))
            return c->Name();
    return {};
}
