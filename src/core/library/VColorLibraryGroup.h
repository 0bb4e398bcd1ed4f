// A group of the colour library: named colours and subgroups, owned. A top group is kept in
// one group file; its subgroups are nested in the same file.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

class VColor;
class VColorLibraryItem;

class VColorLibraryGroup
{
  public:
    // With a parent, the three flags are the parent's. Does not add itself to the parent.
    VColorLibraryGroup(const QString& name, VColorLibraryGroup* parent = nullptr, bool readOnly = false,
                       bool locked = false, bool shared = false);
    // Deletes its colours and subgroups.
    ~VColorLibraryGroup();
    VColorLibraryGroup(const VColorLibraryGroup&) = delete;
    VColorLibraryGroup& operator=(const VColorLibraryGroup&) = delete;

    VColorLibraryGroup* parentGroup() const { return m_parent; }
    void setParentGroup(VColorLibraryGroup* parent) { m_parent = parent; }
    const QString& name() const { return m_name; }
    // No uniqueness check; a top group's file keeps its name.
    void setName(const QString& name) { m_name = name; }
    // The group names from the top group down, joined with "/".
    QString path() const;

    // Nothing may be added, changed or removed through the user interface; a read-only top
    // group is never written.
    bool readOnly() const { return m_readOnly; }
    // Stored in the group file: also read-only, never written, never exported.
    bool locked() const { return m_locked; }
    // A top group from a colour folder other than the default one.
    bool shared() const { return m_shared; }
    void setFlags(bool readOnly, bool locked, bool shared);

    const QList<VColorLibraryItem*>& items() const { return m_items; }
    const QList<VColorLibraryGroup*>& groups() const { return m_groups; }

    // Whether g is this group's parent, grandparent and so on (never the group itself).
    bool isChildOf(const VColorLibraryGroup* g) const;
    // Whether a direct subgroup has the name, ignoring case.
    bool hasGroup(const QString& name) const;
    // The first colour of this group with that path, else the first found in the subgroups.
    VColorLibraryItem* findItem(const QString& path) const;

    // A new subgroup with this group's flags.
    VColorLibraryGroup* addGroup(const QString& name);
    // Moves g here from its parent; g keeps its flags. False (nothing moves) when g is this
    // group or one of its ancestors, which would make the tree a loop.
    bool adoptGroup(VColorLibraryGroup* g);
    // Deletes g; false when it is not a subgroup.
    bool removeGroup(VColorLibraryGroup* g);
    // Appends a subgroup made elsewhere (a reader) and takes it over with its flags as they are.
    void appendGroup(VColorLibraryGroup* g);

    VColorLibraryItem* addColor(const QString& name, const VColor& color);
    // Moves the colour here from its group, or a copy when that group is read-only; returns
    // what was appended.
    VColorLibraryItem* addItem(VColorLibraryItem* color);
    // The colour itself, removed from this group; a free-standing copy when the group is
    // read-only (the colour then stays).
    VColorLibraryItem* takeItem(VColorLibraryItem* color);
    // Deletes the colour; false when it is not in this group.
    bool removeItem(VColorLibraryItem* color);

    // This group's colours, then those of each subgroup in order.
    QList<VColorLibraryItem*> allItems() const;
    // Every colour of allItems with its distance to the probe, in the same order.
    QList<QPair<float, VColorLibraryItem*>> colorDistances(const VColor& probe) const;

  private:
    VColorLibraryGroup* m_parent = nullptr;
    QString m_name;
    bool m_readOnly = false;
    bool m_locked = false;
    bool m_shared = false;
    QList<VColorLibraryItem*> m_items;
    QList<VColorLibraryGroup*> m_groups;
};
