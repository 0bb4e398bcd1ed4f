/*
 * Builds a submenu whose entries each end in the caller's callback with a favourite group. The
 * first entry goes through askNewGroup, which repeats its prompt until a group is created or the
 * user gives up; the rest pass on an existing group. The callback runs only when there is a group
 * to pass on.
 */
#include "VFavoriteMenu.h"

#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VPromptService.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("VFavoriteMenu", text);
}

} // namespace

void VFavoriteMenu::addTo(QMenu* menu, VFavoritesLibrary* favorites, QWidget* parent,
                          const std::function<void(VFavoriteLibrary*)>& add)
{
    QMenu* groups = menu->addMenu(tr("Add to Favorite"));
    // The entry may be triggered after the library is destroyed; the guarded pointer is then null
    // and askNewGroup returns null for it.
    QPointer<VFavoritesLibrary> library(favorites);
    QObject::connect(groups->addAction(tr("Add to new Favorite")), &QAction::triggered, groups,
                     [library, parent, add] {
                         if (VFavoriteLibrary* group = askNewGroup(library, parent))
                             add(group);
                     });
    groups->addSeparator();
    if (!favorites)
        return;
    if (favorites->favorites().isEmpty())
        favorites->load();
    for (VFavoriteLibrary* group : favorites->favorites()) {
        QPointer<VFavoriteLibrary> chosen(group);
        QObject::connect(groups->addAction(group->name()), &QAction::triggered, groups, [chosen, add] {
            if (chosen)
                add(chosen);
        });
    }
}

VFavoriteLibrary* VFavoriteMenu::askNewGroup(VFavoritesLibrary* favorites, QWidget* parent)
{
    if (!favorites)
        return nullptr;
    // Kept outside the loop so that a refused name is offered again for editing.
    QString name;
    for (;;) {
        const std::optional<QString> answer =
            VPromptService::textInput(tr("New favorite name"), name, parent, tr("Add Favorite"));
        if (!answer)
            return nullptr;
        // Outer blanks go and inner runs shrink to one space: "  Red   wood " becomes "Red wood",
        // and blanks alone count as no name.
        name = answer->simplified();
        if (name.isEmpty())
            return nullptr;
        // A group is a file in the favourites folder: its name never names another folder.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
            VPromptService::warning(tr("A favorite name cannot contain / or \\. Please choose another name."),
                                    parent, tr("Add Favorite"));
            continue;
        }
        // A null result is taken to mean that the name is in use.
        if (VFavoriteLibrary* group = favorites->addFavorite(name, true))
            return group;
        VPromptService::warning(tr("The favorite %1 already exists. Please choose another name.").arg(name),
                                parent, tr("Add Favorite"));
    }
}
