/*
 * Keeps menus, docks and twin shortcuts in plain lists and finds them by id or pointer with a
 * linear search. Adding an entry looks up its group, then places it before the first entry of the
 * next group that has one, so the groups keep their order whatever the order of the calls. The Qt
 * objects in the lists are held through QPointer, because their parents may delete them; a deleted
 * one reads as null. A menu must be declared with its groups before entries can be added to it.
 */
#include "VMenuRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include <string>

namespace
{

struct Group {
    std::string id;
    // The group's first entry; null while the group is empty.
    QPointer<QAction> first;
};

struct Menu {
    std::string id;
    QPointer<QMenu> menu;
    std::vector<Group> groups;
};

// An entry and a shortcut for the same key, of which setMenuBarShown() enables at most one.
struct Twin {
    QPointer<QAction> entry;
    QPointer<QShortcut> shortcut;
};

struct Dock {
    QPointer<QDockWidget> dock;
    Qt::DockWidgetArea home;
    Qt::DockWidgetAreas allowed;
};

} // namespace

struct VMenuRegistry::Parts {
    QMenuBar* bar;
    std::vector<Menu> menus;
    // Disabled: an action of a disabled group is not enabled again by setEnabled(true).
    QActionGroup* unbuilt = nullptr;
    std::vector<Dock> docks;
    std::vector<Twin> twins;

    // The menu holding the group and the group's index there; null for an unknown group.
    std::pair<Menu*, std::size_t> findGroup(const char* id)
    {
        for (Menu& menu : menus)
            for (std::size_t i = 0; i < menu.groups.size(); ++i)
                if (menu.groups[i].id == id)
                    return {&menu, i};
        return {nullptr, 0};
    }
    const Dock* findDock(const QDockWidget* dock) const
    {
        for (const Dock& entry : docks)
            if (entry.dock == dock)
                return &entry;
        return nullptr;
    }
};

VMenuRegistry::VMenuRegistry(QMenuBar* bar) : parts(std::make_unique<Parts>())
{
    parts->bar = bar;
    // The group is a child of the menu bar, which deletes it. Without exclusion, checking one
    // unbuilt entry does not uncheck another.
    parts->unbuilt = new QActionGroup(bar);
    parts->unbuilt->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    parts->unbuilt->setEnabled(false);
}

VMenuRegistry::~VMenuRegistry() = default;

QMenu* VMenuRegistry::addMenu(const char* id, const QString& title, std::initializer_list<const char*> groups)
{
    Menu entry;
    entry.id = id;
    entry.menu = parts->bar->addMenu(title);
    for (const char* group : groups)
        entry.groups.push_back(Group{group, nullptr});
    parts->menus.push_back(std::move(entry));
    return parts->menus.back().menu;
}

QMenu* VMenuRegistry::menu(const char* id) const
{
    for (const Menu& entry : parts->menus)
        if (entry.id == id)
            return entry.menu;
    if (Menu* holder = parts->findGroup(id).first)
        return holder->menu;
    return nullptr;
}

bool VMenuRegistry::addAction(const char* group, QAction* action)
{
    auto [holder, index] = parts->findGroup(group);
    if (!holder || !holder->menu || !action)
        return false;
    QMenu* menu = holder->menu;
    const QList<QAction*> present = menu->actions();
    // A remembered first entry counts as an anchor only while it is alive and still in this menu.
    // The action being added is left out, since it is about to move.
    auto inMenu = [&present, action](const QPointer<QAction>& first) {
        return first && first != action && present.contains(first.data());
    };
    // Before the first entry of the next group that has one; at the end without one.
    QAction* before = nullptr;
    // With groups New, Open and Save where Open is empty, an entry for New goes before the first
    // entry of Save.
    for (std::size_t next = index + 1; next < holder->groups.size() && !before; ++next)
        if (inMenu(holder->groups[next].first))
            before = holder->groups[next].first;
    menu->insertAction(before, action);
    Group& target = holder->groups[index];
    // The group's start changes only if it had none that still holds; otherwise the new entry is
    // simply the last of the group.
    if (!inMenu(target.first))
        target.first = action;
    return true;
}

QAction* VMenuRegistry::addAction(const char* group, const QString& text)
{
    QMenu* holder = menu(group);
    if (!holder)
        return nullptr;
    auto* action = new QAction(text, holder);
    addAction(group, action);
    return action;
}

QAction* VMenuRegistry::addCheckAction(const char* group, const QString& text)
{
    QAction* action = addAction(group, text);
    if (action)
        action->setCheckable(true);
    return action;
}

QAction* VMenuRegistry::addSeparator(const char* group)
{
    QMenu* holder = menu(group);
    if (!holder)
        return nullptr;
    auto* separator = new QAction(holder);
    separator->setSeparator(true);
    addAction(group, separator);
    return separator;
}

QMenu* VMenuRegistry::addSubmenu(const char* group, const QString& title)
{
    QMenu* holder = menu(group);
    if (!holder)
        return nullptr;
    auto* submenu = new QMenu(title, holder);
    addAction(group, submenu->menuAction());
    return submenu;
}

void VMenuRegistry::setUnbuilt(QAction* action)
{
    // An action belongs to one action group at a time, so an entry marked here leaves any group it
    // was in.
    if (action)
        parts->unbuilt->addAction(action);
}

bool VMenuRegistry::isUnbuilt(const QAction* action) const
{
    return action && action->actionGroup() == parts->unbuilt;
}

QShortcut* VMenuRegistry::addShortcut(const QKeySequence& key, QAction* twin)
{
    // The shortcut is given to the bar's parent where there is one, because a shortcut owned by a
    // hidden widget does not fire, and it is needed just when the bar is hidden.
    QWidget* window = parts->bar->parentWidget() ? parts->bar->parentWidget() : parts->bar;
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    if (twin) {
        shortcut->setEnabled(false);
        parts->twins.push_back(Twin{twin, shortcut});
    }
    return shortcut;
}

void VMenuRegistry::setTwin(QShortcut* shortcut, QAction* twin)
{
    for (Twin& pair : parts->twins) {
        if (pair.shortcut == shortcut && twin) {
            pair.entry = twin;
            // The new entry is enabled exactly when the shortcut is not, so the key stays with one
            // of them without waiting for the next setMenuBarShown().
            twin->setEnabled(!shortcut->isEnabled());
        }
    }
}

void VMenuRegistry::setMenuBarShown(bool shown)
{
    for (const Twin& pair : parts->twins) {
        if (pair.entry)
            pair.entry->setEnabled(shown);
        // A shortcut whose entry has been deleted still works while the bar is hidden.
        if (pair.shortcut)
            pair.shortcut->setEnabled(!shown && !isUnbuilt(pair.entry));
    }
    parts->bar->setVisible(shown);
}

void VMenuRegistry::addDock(QDockWidget* dock, Qt::DockWidgetArea home, Qt::DockWidgetAreas allowed,
                            const char* group)
{
    // A dock is registered once; a second call changes neither its areas nor its menu entry.
    if (!dock || parts->findDock(dock))
        return;
    parts->docks.push_back(Dock{dock, home, allowed});
    if (group)
        addAction(group, dock->toggleViewAction());
}

std::vector<QDockWidget*> VMenuRegistry::docks() const
{
    std::vector<QDockWidget*> alive;
    for (const Dock& entry : parts->docks)
        if (entry.dock)
            alive.push_back(entry.dock);
    return alive;
}

Qt::DockWidgetArea VMenuRegistry::homeArea(const QDockWidget* dock) const
{
    const Dock* entry = parts->findDock(dock);
    return entry ? entry->home : Qt::NoDockWidgetArea;
}

Qt::DockWidgetAreas VMenuRegistry::allowedAreas(const QDockWidget* dock) const
{
    const Dock* entry = parts->findDock(dock);
    // An unregistered dock may dock anywhere, though homeArea() gives it no home.
    return entry ? entry->allowed : Qt::DockWidgetAreas(Qt::AllDockWidgetAreas);
}
