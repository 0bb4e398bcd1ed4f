// The menu bar's menus, the named groups inside each, the docks and the window shortcuts, kept
// apart from the main window: the window declares the menus and their groups in order, and
// each feature adds its entries to a group by id (VMenuIds.h) from its wiring, without the
// window knowing them. A group runs from its first entry to the first entry of the next group,
// so an entry added later lands at the end of its group whatever came after it.
#pragma once
#include <qnamespace.h>

#include <initializer_list>
#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QKeySequence;
class QMenu;
class QMenuBar;
class QShortcut;
class QString;

class VMenuRegistry
{
  public:
    explicit VMenuRegistry(QMenuBar* bar);
    ~VMenuRegistry();
    VMenuRegistry(const VMenuRegistry&) = delete;
    VMenuRegistry& operator=(const VMenuRegistry&) = delete;

    // A menu at the end of the menu bar with its groups, in their order.
    QMenu* addMenu(const char* id, const QString& title, std::initializer_list<const char*> groups);
    // The menu of that id, or the menu that holds the group of that id; null for an unknown id.
    QMenu* menu(const char* id) const;

    // Puts the action at the end of the group (an action already in the menu moves there);
    // false for an unknown group.
    bool addAction(const char* group, QAction* action);
    // A new entry, separator or submenu at the end of the group, owned by the group's menu.
    QAction* addAction(const char* group, const QString& text);
    QAction* addCheckAction(const char* group, const QString& text);
    QAction* addSeparator(const char* group);
    QMenu* addSubmenu(const char* group, const QString& title);

    // An entry whose window is not built yet: disabled, and it stays so when the window
    // enables its entries again (the menu bar's key switching).
    void setUnbuilt(QAction* action);
    bool isUnbuilt(const QAction* action) const;

    // A shortcut of the menu bar's window. With a twin entry it starts disabled: the entry
    // carries the same key while the menu bar is shown, the shortcut while it is hidden.
    QShortcut* addShortcut(const QKeySequence& key, QAction* twin = nullptr);
    // The shortcut's twin is now this entry (an entry made anew when its submenu opens); it
    // takes the twin's state at once.
    void setTwin(QShortcut* shortcut, QAction* twin);
    // Shows or hides the menu bar and hands each twin's key to the entry or to its shortcut,
    // never to both; an unbuilt entry stays disabled, and so does its shortcut.
    void setMenuBarShown(bool shown);

    // The docks in the order they were added, with the area each goes back to when docked
    // and the areas it may dock to; with a group, its show/hide entry goes there.
    void addDock(QDockWidget* dock, Qt::DockWidgetArea home, Qt::DockWidgetAreas allowed,
                 const char* group = nullptr);
    // The registered docks still alive.
    std::vector<QDockWidget*> docks() const;
    Qt::DockWidgetArea homeArea(const QDockWidget* dock) const;
    Qt::DockWidgetAreas allowedAreas(const QDockWidget* dock) const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
