#pragma once
// The read-only accessors that every window showing the program's menu bar (the main, About and calibration
// windows) has for each menu and item, named after the item. Each finds the item of its name at any depth of the
// window's own menu bar; a window without a menu bar raises NilObjectException. What kind an item is (Quit,
// About's application item, a plain item) MainMenuBar::kind tells.
//
//   class WindowAbout : public Window, public MenuBarItems {
//       WindowAbout() : MenuBarItems(static_cast<Window&>(*this)) { ... }
//   };
#include <QString>

class QAction;
class Window;

class MenuBarItems {
public:
    explicit MenuBarItems(const Window& window) : window_(window) {}
    MenuBarItems(const MenuBarItems&) = delete;
    MenuBarItems& operator=(const MenuBarItems&) = delete;

    QAction* HelpMenu() const;
    QAction* ContactDistributor() const;
    QAction* UpgradeMenu() const;
    QAction* UtilitiesMenu() const;
    QAction* SetupCutterMenu() const;
    QAction* EditMenu() const;
    QAction* EditSelectAll() const;
    QAction* EditSeparator2() const;
    QAction* EditClear() const;
    QAction* EditPaste() const;
    QAction* EditCopy() const;
    QAction* EditCut() const;
    QAction* EditSeparator1() const;
    QAction* EditUndo() const;
    QAction* FileMenu() const;
    QAction* FileAbout() const;
    QAction* FileQuit() const;

    // The menu or item of that name in the window's menu bar, at any depth. NilObjectException when the window
    // has no menu bar or the bar no item of that name.
    QAction* menuItem(const QString& name) const;

private:
    const Window& window_;
};
