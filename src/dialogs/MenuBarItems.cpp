/*
 * Finds the actions of a window's menu bar by object name, so that callers can reach a menu or
 * item without holding pointers of their own. Each named accessor passes its literal to menuItem,
 * which takes the window's current bar and has findIn search it. Nothing is cached: a bar
 * installed after construction, or refilled later, is seen at the next call. The literals have to
 * equal the names MainMenuBar gives its actions, since a mismatch shows only at run time, as an
 * exception.
 */
#include "dialogs/MenuBarItems.h"

#include "platform/Exceptions.h"
#include "platform/widgets/Window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
// Searches depth first, testing an action's own name before its submenu, so "EditMenu" gives the
// action that opens the menu and "EditCut" is found one level below it. The first match wins if a
// name occurs twice. Visibility is not looked at, so hidden items are found too.
QAction* findIn(const QList<QAction*>& actions, const QString& name) {
    for (QAction* a : actions) {
        if (a->objectName() == name)
            return a;
        if (QMenu* m = a->menu())
            if (QAction* found = findIn(m->actions(), name))
                return found;
    }
    return nullptr;
}
} // namespace

QAction* MenuBarItems::menuItem(const QString& name) const {
    const QMenuBar* bar = window_.MenuBar();
    if (!bar)
        throw NilObjectException(QStringLiteral("The window has no menu bar"));
    QAction* a = findIn(bar->actions(), name);
    if (!a)
        throw NilObjectException(QStringLiteral("The menu bar has no item named %1").arg(name));
    return a;
}

QAction* MenuBarItems::HelpMenu() const {
    return menuItem(QStringLiteral("HelpMenu"));
}
QAction* MenuBarItems::ContactDistributor() const {
    return menuItem(QStringLiteral("ContactDistributor"));
}
QAction* MenuBarItems::UpgradeMenu() const {
    return menuItem(QStringLiteral("UpgradeMenu"));
}
QAction* MenuBarItems::UtilitiesMenu() const {
    return menuItem(QStringLiteral("UtilitiesMenu"));
}
QAction* MenuBarItems::SetupCutterMenu() const {
    return menuItem(QStringLiteral("SetupCutterMenu"));
}
QAction* MenuBarItems::EditMenu() const {
    return menuItem(QStringLiteral("EditMenu"));
}
QAction* MenuBarItems::EditSelectAll() const {
    return menuItem(QStringLiteral("EditSelectAll"));
}
QAction* MenuBarItems::EditSeparator2() const {
    return menuItem(QStringLiteral("EditSeparator2"));
}
QAction* MenuBarItems::EditClear() const {
    return menuItem(QStringLiteral("EditClear"));
}
QAction* MenuBarItems::EditPaste() const {
    return menuItem(QStringLiteral("EditPaste"));
}
QAction* MenuBarItems::EditCopy() const {
    return menuItem(QStringLiteral("EditCopy"));
}
QAction* MenuBarItems::EditCut() const {
    return menuItem(QStringLiteral("EditCut"));
}
QAction* MenuBarItems::EditSeparator1() const {
    return menuItem(QStringLiteral("EditSeparator1"));
}
QAction* MenuBarItems::EditUndo() const {
    return menuItem(QStringLiteral("EditUndo"));
}
QAction* MenuBarItems::FileMenu() const {
    return menuItem(QStringLiteral("FileMenu"));
}
QAction* MenuBarItems::FileAbout() const {
    return menuItem(QStringLiteral("FileAbout"));
}
QAction* MenuBarItems::FileQuit() const {
    return menuItem(QStringLiteral("FileQuit"));
}
