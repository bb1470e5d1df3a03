#pragma once
// The program's one menu bar: File, Edit, Utilities and Help. Items are reached by name; the application object
// binds its handlers to item names. Every window that shows the bar shows these same menus and items. The stored
// form is the macOS one (File hidden, About offered from it, Quit hidden: both go to the application menu there);
// elsewhere the File menu shows About and, behind a line, Quit (Ctrl+Q), which quits as App::Quit does.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class Window;

class MainMenuBar : public QObject {
    Q_OBJECT
public:
    enum class Kind { Menu, Item, Separator, Quit, ApplicationItem };

    // The one instance, built on the first request. A failure while building passes on and leaves no instance;
    // the next request builds a new bar.
    static MainMenuBar& instance();
    ~MainMenuBar() override;

    // The menus on the bar, by name, in order.
    QStringList menuNames() const;
    // The items of a menu, by name, in order.
    QStringList itemNames(const QString& menuName) const;
    // A menu's or item's action by name (a menu's is its menuAction); nullptr when there is none.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    Kind kind(const QString& name) const;
    // The stored caption ("&" before the mnemonic), shortcut text ("Cmd+Q" form) and visibility.
    QString text(const QString& name) const;
    QString shortcut(const QString& name) const;
    bool visible(const QString& name) const;
    // Every menu and item is enabled by the menu itself: each time a menu opens, each of its visible items is
    // enabled exactly when choosing it would do something (handled).
    bool autoEnabled(const QString& name) const;
    // Whether choosing the item now does something: a menu opens, Quit quits, an item with a bound handler runs
    // it, and an Edit item applies to the focused text when that text can take it (platform/widgets/StandardEdit.h).
    // An item nothing handles (Contact Distributor) is shown greyed.
    bool handled(const QString& name) const;

    // Shows the bar's menus in a window's menu bar (a kit window gets one when it has none yet).
    void installOn(Window& window) const;
    // Binds a handler to the item of that name, replacing an earlier one; the handler runs when the item is
    // chosen. An unknown name raises NilObjectException.
    void bind(const QString& itemName, std::function<bool()> handler);

private:
    MainMenuBar();
    void fill(QMenuBar* bar) const;
    void FileMenu();
    void EditMenu();
    void UtilitiesMenu();
    void HelpMenu();

    struct Entry {
        QString name;
        Kind kind;
        QString text;
        QString shortcut;
        bool visible;
        bool autoEnabled = true;
    };
    void enableItems(QMenu& menu);
    void showQuitInFileMenu();
    void addMenu(const Entry& e);
    void addItem(const QString& menuName, const Entry& e);
    const Entry* entry(const QString& name) const;

    std::vector<std::unique_ptr<QMenu>> menus_;
    std::vector<Entry> entries_;
    std::map<QString, QAction*> actions_;
    std::map<QString, std::function<bool()>> handlers_;
};
