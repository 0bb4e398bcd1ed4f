// The "Add to Favorite" submenu of library entries, shared by the library pages and the colour
// list: "Add to new Favorite" asks for a free group name, the other entries are the groups.
#pragma once
#include <functional>

class QMenu;
class QWidget;
class VFavoriteLibrary;
class VFavoritesLibrary;

namespace VFavoriteMenu
{

// Adds the submenu to `menu`; choosing an entry calls `add` with the new or chosen group. The
// groups are read from their folder first when none is known yet.
void addTo(QMenu* menu, VFavoritesLibrary* favorites, QWidget* parent,
           const std::function<void(VFavoriteLibrary*)>& add);

// Asks until the user gives a name no group has (in any letter case) and that names no other
// folder; the new group, or null when the user cancels or gives no name.
VFavoriteLibrary* askNewGroup(VFavoritesLibrary* favorites, QWidget* parent);

} // namespace VFavoriteMenu
