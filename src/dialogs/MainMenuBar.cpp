#include "dialogs/MainMenuBar.h"

#include "data/App.h"
#include "platform/Exceptions.h"
#include "platform/ModuleState.h"
#include "platform/widgets/StandardEdit.h"
#include "platform/widgets/Window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {
std::unique_ptr<MainMenuBar> g_instance;
const bool registered = (ModuleState::registerReset([] { g_instance.reset(); }), true);

// "Cmd+Q" is the stored form; Qt's Ctrl is the Command key on macOS and Control elsewhere.
QKeySequence keyFor(const QString& shortcut) {
    QString s = shortcut;
    s.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"));
    return QKeySequence(s);
}

// The Edit items carry the standard text commands; the program binds no handler of its own to them.
const std::map<QString, StandardEdit::Command>& editCommands() {
    using C = StandardEdit::Command;
    static const std::map<QString, C> commands = {
        {QStringLiteral("EditUndo"), C::Undo},   {QStringLiteral("EditCut"), C::Cut},
        {QStringLiteral("EditCopy"), C::Copy},   {QStringLiteral("EditPaste"), C::Paste},
        {QStringLiteral("EditClear"), C::Clear}, {QStringLiteral("EditSelectAll"), C::SelectAll},
    };
    return commands;
}
} // namespace

MainMenuBar& MainMenuBar::instance() {
    if (!g_instance)
        g_instance.reset(new MainMenuBar());
    return *g_instance;
}

MainMenuBar::MainMenuBar() {
    FileMenu();
    EditMenu();
    UtilitiesMenu();
    HelpMenu();
#ifndef Q_OS_MACOS
    showQuitInFileMenu();
#endif
    // The Edit items' shortcuts act only while they can do something: with a list or a canvas in focus, Ctrl+A and
    // Ctrl+C go to that control, not to an Edit item that would do nothing.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this] {
            if (QMenu* edit = menu(QStringLiteral("EditMenu")))
                enableItems(*edit);
        });
}

MainMenuBar::~MainMenuBar() = default;

void MainMenuBar::FileMenu() {
    addMenu({QStringLiteral("FileMenu"), Kind::Menu, QStringLiteral("&File"), QString(), false});
    addItem(QStringLiteral("FileMenu"),
            {QStringLiteral("FileQuit"), Kind::Quit, QStringLiteral("&Quit"), QStringLiteral("Cmd+Q"), false});
    addItem(QStringLiteral("FileMenu"),
            {QStringLiteral("FileAbout"), Kind::ApplicationItem, QStringLiteral("About"), QString(), true});
}

void MainMenuBar::EditMenu() {
    const QString m = QStringLiteral("EditMenu");
    addMenu({m, Kind::Menu, QStringLiteral("&Edit"), QString(), true});
    addItem(m, {QStringLiteral("EditUndo"), Kind::Item, QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"), true});
    addItem(m, {QStringLiteral("EditSeparator1"), Kind::Separator, QStringLiteral("-"), QString(), true});
    addItem(m, {QStringLiteral("EditCut"), Kind::Item, QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"), true});
    addItem(m, {QStringLiteral("EditCopy"), Kind::Item, QStringLiteral("&Copy"), QStringLiteral("Cmd+C"), true});
    addItem(m, {QStringLiteral("EditPaste"), Kind::Item, QStringLiteral("&Paste"), QStringLiteral("Cmd+V"), true});
    addItem(m, {QStringLiteral("EditClear"), Kind::Item, QStringLiteral("&Delete"), QString(), true});
    addItem(m, {QStringLiteral("EditSeparator2"), Kind::Separator, QStringLiteral("-"), QString(), true});
    addItem(
        m, {QStringLiteral("EditSelectAll"), Kind::Item, QStringLiteral("Select &All"), QStringLiteral("Cmd+A"), true});
}

void MainMenuBar::UtilitiesMenu() {
    addMenu({QStringLiteral("UtilitiesMenu"), Kind::Menu, QStringLiteral("Utilities"), QString(), true});
    addItem(QStringLiteral("UtilitiesMenu"),
            {QStringLiteral("SetupCutterMenu"), Kind::Item, QStringLiteral("Setup Plotter"), QString(), true});
}

void MainMenuBar::HelpMenu() {
    const QString m = QStringLiteral("HelpMenu");
    addMenu({m, Kind::Menu, QStringLiteral("Help"), QString(), true});
    addItem(m, {QStringLiteral("UpgradeMenu"), Kind::Item, QStringLiteral("Check for New Version"), QString(), true});
    addItem(m,
            {QStringLiteral("ContactDistributor"), Kind::Item, QStringLiteral("Contact Distributor"), QString(), true});
}

void MainMenuBar::addMenu(const Entry& e) {
    auto menu = std::make_unique<QMenu>(e.text);
    menu->setObjectName(e.name);
    QAction* a = menu->menuAction();
    a->setObjectName(e.name);
    a->setVisible(e.visible);
    // Items are enabled by the menu itself each time it opens, by what choosing them would do then.
    QMenu* m = menu.get();
    connect(m, &QMenu::aboutToShow, this, [this, m] { enableItems(*m); });
    actions_[e.name] = a;
    entries_.push_back(e);
    menus_.push_back(std::move(menu));
}

void MainMenuBar::addItem(const QString& menuName, const Entry& e) {
    QMenu* parent = menu(menuName);
    if (!parent)
        throw NilObjectException(QStringLiteral("No menu named ") + menuName);
    auto* a = new QAction(e.text, parent);
    a->setObjectName(e.name);
    a->setVisible(e.visible);
    if (e.kind == Kind::Separator) {
        // The caption "-" makes the line; a separator with text would be drawn as a titled section.
        a->setText(QString());
        a->setSeparator(true);
    } else {
        a->setShortcut(keyFor(e.shortcut));
    }
    if (e.kind == Kind::Quit) {
        a->setMenuRole(QAction::QuitRole);
        // The program's own quit: every event loop ends and the shut-down runs in order (database, installer,
        // checker, preferences), as for Ctrl-C; QCoreApplication::quit would close the windows first, and a
        // window may refuse.
        connect(a, &QAction::triggered, this, [] { App::Quit(); });
    } else if (e.kind == Kind::ApplicationItem) {
        a->setMenuRole(QAction::AboutRole);
    } else {
        a->setMenuRole(QAction::NoRole);
    }
    if (const auto edit = editCommands().find(e.name); edit != editCommands().end()) {
        const StandardEdit::Command command = edit->second;
        connect(a, &QAction::triggered, this,
                [command] { StandardEdit::perform(command, QApplication::focusWidget()); });
    }
    parent->addAction(a);
    actions_[e.name] = a;
    entries_.push_back(e);
}

const MainMenuBar::Entry* MainMenuBar::entry(const QString& name) const {
    for (const Entry& e : entries_)
        if (e.name == name)
            return &e;
    return nullptr;
}

QStringList MainMenuBar::menuNames() const {
    QStringList names;
    for (const auto& m : menus_)
        names << m->objectName();
    return names;
}

QStringList MainMenuBar::itemNames(const QString& menuName) const {
    QStringList names;
    if (QMenu* m = menu(menuName))
        for (QAction* a : m->actions())
            names << a->objectName();
    return names;
}

QAction* MainMenuBar::action(const QString& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainMenuBar::menu(const QString& name) const {
    for (const auto& m : menus_)
        if (m->objectName() == name)
            return m.get();
    return nullptr;
}

MainMenuBar::Kind MainMenuBar::kind(const QString& name) const {
    const Entry* e = entry(name);
    return e ? e->kind : Kind::Item;
}

QString MainMenuBar::text(const QString& name) const {
    const Entry* e = entry(name);
    return e ? e->text : QString();
}

QString MainMenuBar::shortcut(const QString& name) const {
    const Entry* e = entry(name);
    return e ? e->shortcut : QString();
}

bool MainMenuBar::visible(const QString& name) const {
    const Entry* e = entry(name);
    return e && e->visible;
}

bool MainMenuBar::autoEnabled(const QString& name) const {
    const Entry* e = entry(name);
    return e && e->autoEnabled;
}

bool MainMenuBar::handled(const QString& name) const {
    const Entry* e = entry(name);
    if (!e || e->kind == Kind::Separator)
        return false;
    if (e->kind == Kind::Menu || e->kind == Kind::Quit)
        return true;
    if (const auto edit = editCommands().find(name); edit != editCommands().end())
        return StandardEdit::canDo(edit->second, QApplication::focusWidget());
    const auto it = handlers_.find(name);
    return it != handlers_.end() && it->second;
}

void MainMenuBar::enableItems(QMenu& menu) {
    for (QAction* a : menu.actions()) {
        // A hidden item is neither shown nor chosen; leaving it alone keeps it hidden.
        if (a->isSeparator() || !a->isVisible() || !autoEnabled(a->objectName()))
            continue;
        a->setEnabled(handled(a->objectName()));
    }
}

void MainMenuBar::showQuitInFileMenu() {
    // macOS offers Quit in its application menu. Other systems have none: a desktop user looks for File > Quit
    // with Ctrl+Q, at the end of the File menu behind a line. Shown, the item answers its shortcut itself in every
    // window that carries the bar.
    QMenu* file = menu(QStringLiteral("FileMenu"));
    QAction* quit = action(QStringLiteral("FileQuit"));
    if (!file || !quit)
        return;
    file->removeAction(quit);
    QAction* line = file->addSeparator();
    line->setObjectName(QStringLiteral("FileSeparatorQuit"));
    actions_[line->objectName()] = line;
    file->addAction(quit);
    quit->setVisible(true);
}

void MainMenuBar::installOn(Window& window) const {
    if (!window.MenuBar())
        window.setMenuBar(new QMenuBar);
    fill(window.MenuBar());
}

void MainMenuBar::fill(QMenuBar* bar) const {
    bar->clear();
    for (const auto& m : menus_) {
        QAction* a = bar->addMenu(m.get());
#ifndef Q_OS_MACOS
        // macOS moves the hidden File menu's About item into the application menu. Other systems have no
        // application menu, so the File menu shows there whenever it holds a visible application item.
        bool offersApplicationItem = false;
        for (QAction* item : m->actions())
            offersApplicationItem |= item->isVisible() && kind(item->objectName()) == Kind::ApplicationItem;
        if (offersApplicationItem)
            a->setVisible(true);
#else
        Q_UNUSED(a);
#endif
    }
}

void MainMenuBar::bind(const QString& itemName, std::function<bool()> handler) {
    QAction* a = action(itemName);
    if (!a)
        throw NilObjectException(QStringLiteral("No menu item named ") + itemName);
    const bool first = handlers_.find(itemName) == handlers_.end();
    handlers_[itemName] = std::move(handler);
    if (first) {
        connect(a, &QAction::triggered, this, [this, itemName] {
            // A handler's exception is reported here, never carried through Qt's signal dispatch.
            Guard::run([&] {
                const auto it = handlers_.find(itemName);
                if (it != handlers_.end() && it->second)
                    it->second();
            });
        });
    }
}
