// The colour library: named colours in groups, each top group kept in one group file ".vcl"
// in a configured colour folder; colour packages ".vcp" exchange flat lists of colours.
// Loaded on first use, written back by saveAll. GUI thread only.
#pragma once
#include "VColorFolder.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class VColor;
class VColorLibraryGroup;
class VColorLibraryItem;

class VColorLibrary : public QObject
{
    Q_OBJECT

  public:
    using GroupFile = QPair<QString, VColorLibraryGroup*>;

    explicit VColorLibrary(const VColorFolderList& folders, QObject* parent = nullptr);
    // Saves every writable group, then deletes them.
    ~VColorLibrary() override;

    // Loads the group files of every folder; creates the group "Colors" when none was found.
    void scanFolders();
    // Saves, forgets every group and scans again.
    void reload();
    // Writes every group that is not read-only to its file.
    void saveAll();

    // A new top group read from a group file, or null: a file that cannot be opened or is no
    // group file is skipped quietly, a damaged one with a warning. Owned by the caller.
    static VColorLibraryGroup* readGroupFile(const QString& path, bool readOnly, bool shared);
    // Writes a top group to its file; a locked group is never written. True when written.
    static bool writeGroupFile(const QString& path, const VColorLibraryGroup& group);

    // A new top group with its own file in the first colour folder, or null.
    VColorLibraryGroup* createGroup(const QString& name);
    // Deletes a top group and its file at once; false when it is not one of the library's or
    // is read-only (shared or locked files stay on disk, the group in the library).
    bool removeGroup(VColorLibraryGroup* group);
    // Whether a top group has that name, ignoring case.
    bool hasGroup(const QString& name) const;
    // The first colour whose path is exactly the given one.
    VColorLibraryItem* findItem(const QString& path) const;

    // Reads a package's colours into the target group (addItem); a damaged package adds
    // nothing. Without a target the colours are free-standing and the caller's.
    QList<VColorLibraryItem*> readPackage(const QString& path, VColorLibraryGroup* target);
    // False when the file cannot be written or there are more colours than a package holds.
    bool writePackage(const QString& path, const QList<VColorLibraryItem*>& colors);

    QList<QPair<float, VColorLibraryItem*>> colorDistances(const VColor& probe,
                                                           const VColorLibraryGroup& group) const;

    const VColorFolderList& folders() const { return m_folders; }
    const QList<GroupFile>& groupFiles() const { return m_groupFiles; }
    bool initialized() const { return m_initialized; }

  signals:
    void addColorToLibrary(const VColor& color);

  public slots:
    // A colour sent from elsewhere to be stored: the colour page asks for its group and name.
    void saveColorToLibrary(const VColor& color);

  private:
    void deleteGroups();
    // A file path for a new group in the folder that no file has yet.
    static QString newGroupFilePath(const QString& folder, const QString& name);

    VColorFolderList m_folders;
    QList<GroupFile> m_groupFiles;
    bool m_initialized = false;
};
