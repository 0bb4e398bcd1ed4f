/*
 * Keeps a tree of named colours in which a group owns its colours and subgroups through plain
 * pointers, so deleting a group deletes everything below it. Paths and the ancestor test climb the
 * parent pointers, while searches and listings descend through the subgroups. A move therefore has
 * to keep both directions in step, the entry in the list and the pointer back. Here the read-only
 * flag changes the outcome only in takeItem; the other edits do not check it.
 */
#include "VColorLibraryGroup.h"

#include "VColorLibraryItem.h"

VColorLibraryGroup::VColorLibraryGroup(const QString& name, VColorLibraryGroup* parent, bool readOnly,
                                       bool locked, bool shared)
    : m_parent(parent), m_name(name), m_readOnly(readOnly), m_locked(locked), m_shared(shared)
{
    if (parent)
        setFlags(parent->m_readOnly, parent->m_locked, parent->m_shared);
}

VColorLibraryGroup::~VColorLibraryGroup()
{
    qDeleteAll(m_items);
    qDeleteAll(m_groups);
}

QString VColorLibraryGroup::path() const
{
    return m_parent ? m_parent->path() + QLatin1Char('/') + m_name : m_name;
}

// Subgroups keep their own flags, so changing a whole tree takes a call for each group.
void VColorLibraryGroup::setFlags(bool readOnly, bool locked, bool shared)
{
    m_readOnly = readOnly;
    m_locked = locked;
    m_shared = shared;
}

bool VColorLibraryGroup::isChildOf(const VColorLibraryGroup* g) const
{
    for (const VColorLibraryGroup* up = m_parent; up; up = up->m_parent)
        if (up == g)
            return true;
    return false;
}

bool VColorLibraryGroup::hasGroup(const QString& name) const
{
    for (const VColorLibraryGroup* group : m_groups)
        if (group->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

VColorLibraryItem* VColorLibraryGroup::findItem(const QString& path) const
{
    // Full paths are compared: "Red" in the subgroup "Warm" of "Colors" is found as
    // "Colors/Warm/Red", not as "Red".
    for (VColorLibraryItem* item : m_items)
        if (item->path() == path)
            return item;
    for (const VColorLibraryGroup* group : m_groups)
        if (VColorLibraryItem* found = group->findItem(path))
            return found;
    return nullptr;
}

VColorLibraryGroup* VColorLibraryGroup::addGroup(const QString& name)
{
    auto* group = new VColorLibraryGroup(name, this);
    m_groups.append(group);
    return group;
}

bool VColorLibraryGroup::adoptGroup(VColorLibraryGroup* g)
{
    // isChildOf starts at the parent and never matches the group itself, so that case needs its
    // own test.
    if (g == this || isChildOf(g))
        return false;
    // g must leave its old list first, or two groups would own and delete it. A g that is already
    // a subgroup here moves to the end.
    if (g->m_parent)
        g->m_parent->m_groups.removeOne(g);
    m_groups.append(g);
    g->m_parent = this;
    return true;
}

bool VColorLibraryGroup::removeGroup(VColorLibraryGroup* g)
{
    // Only a direct subgroup matches, and it leaves the list before it is deleted, so no dangling
    // pointer stays behind.
    if (!m_groups.removeOne(g))
        return false;
    delete g;
    return true;
}

void VColorLibraryGroup::appendGroup(VColorLibraryGroup* g)
{
    g->m_parent = this;
    m_groups.append(g);
}

VColorLibraryItem* VColorLibraryGroup::addColor(const QString& name, const VColor& color)
{
    auto* item = new VColorLibraryItem(name, color, this);
    m_items.append(item);
    return item;
}

VColorLibraryItem* VColorLibraryGroup::addItem(VColorLibraryItem* color)
{
    VColorLibraryItem* taken = color->group() ? color->group()->takeItem(color) : color;
    m_items.append(taken);
    // takeItem leaves the old group pointer in a moved colour and none in a copy; path() is right
    // only after this call.
    taken->setGroup(this);
    return taken;
}

VColorLibraryItem* VColorLibraryGroup::takeItem(VColorLibraryItem* color)
{
    if (m_readOnly)
        return new VColorLibraryItem(color->name(), color->color());
    m_items.removeOne(color);
    return color;
}

bool VColorLibraryGroup::removeItem(VColorLibraryItem* color)
{
    if (!m_items.removeOne(color))
        return false;
    delete color;
    return true;
}

QList<VColorLibraryItem*> VColorLibraryGroup::allItems() const
{
    QList<VColorLibraryItem*> all = m_items;
    for (const VColorLibraryGroup* group : m_groups)
        all += group->allItems();
    return all;
}

QList<QPair<float, VColorLibraryItem*>> VColorLibraryGroup::colorDistances(const VColor& probe) const
{
    QList<QPair<float, VColorLibraryItem*>> distances;
    for (VColorLibraryItem* item : allItems())
        distances.append({item->color().euclideanDistance(probe), item});
    return distances;
}
