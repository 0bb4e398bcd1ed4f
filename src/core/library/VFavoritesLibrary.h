// The favourite groups of the favourites folder, one XML file each: created, found, deleted and
// resolved against the other libraries here.
#pragma once
#include <QList>
#include <QObject>
#include <QString>

class VAbstractLibrary;
class VColorLibrary;
class VFavoriteLibrary;
class VLibraryContext;

class VFavoritesLibrary : public QObject
{
    Q_OBJECT

  public:
    // The libraries keys are looked up in; any may be null.
    struct Sources {
        VAbstractLibrary* materials = nullptr;
        VColorLibrary* colors = nullptr;
        VAbstractLibrary* environments = nullptr;
        VAbstractLibrary* backplates = nullptr;
        VAbstractLibrary* textures = nullptr;
    };

    // Nothing is read yet. The context (may be null) supplies the libraries of resolveItems().
    explicit VFavoritesLibrary(const QString& folder, VLibraryContext* context = nullptr);
    // Deletes every group.
    ~VFavoritesLibrary() override;

    QString folder() const { return folderPath; }
    QList<VFavoriteLibrary*> favorites() const { return groups; }
    // Appends the groups of the folder's "*.xml" files that load; called while none is known.
    void load();
    // Some group's name equals the name's base name, in any letter case.
    bool exists(const QString& name) const;
    // A new group with an empty file; null when the name exists or the file cannot be written.
    VFavoriteLibrary* addFavorite(const QString& name, bool announce);
    // Deletes the group's file, then the group; false (the group stays) when the file remains.
    bool removeFavorite(VFavoriteLibrary* group);
    // Every group's items found anew from its keys.
    bool resolveItems();
    bool resolveItems(const Sources& sources);

  signals:
    void newFavoriteLibrary(VFavoriteLibrary* group);

  private:
    QString folderPath;
    VLibraryContext* context;
    QList<VFavoriteLibrary*> groups;
};
