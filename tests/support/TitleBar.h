#pragma once
// What a window's title bar offers, as names a failure prints readably, and a click on a button of a title bar the
// window draws itself.
#include "platform/widgets/Window.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace TitleBar {

inline QStringList buttons(const Window& w) {
    QStringList names;
    for (Window::TitleButton b : w.TitleButtons())
        names << (b == Window::TitleButton::Minimize   ? QStringLiteral("Minimize")
                  : b == Window::TitleButton::Maximize ? QStringLiteral("Maximize")
                                                       : QStringLiteral("Close"));
    return names;
}

// The title bar the window draws itself, or null when the window manager draws it.
inline QWidget* ownBar(const Window& w) {
    auto* bar = w.findChild<QWidget*>(QStringLiteral("titleBar"), Qt::FindDirectChildrenOnly);
    return bar && !bar->isHidden() ? bar : nullptr;
}

// A mouse click on a button of the window's own title bar, as the user clicks there.
inline void click(Window& w, Window::TitleButton button) {
    QWidget* bar = ownBar(w);
    ASSERT_NE(bar, nullptr);
    const QRect bounds = w.TitleButtonBounds(button);
    ASSERT_FALSE(bounds.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->mapFrom(&w, bounds.center()));
}

} // namespace TitleBar
