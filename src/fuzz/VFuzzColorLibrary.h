// The body of the colour library's fuzz target, shared with the library tests that replay its
// corpus. The input is read as a group file ".vcl" and as a colour package ".vcp" (their
// leading magic numbers tell them apart); what a reader accepted is written back and must read
// again with as many colours and groups.
#pragma once
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "fuzz/VFuzzSupport.h"

#include <memory>

namespace VFuzz
{

namespace ColorLibraryDetail
{

// Colours, and groups below the top one, in the whole tree.
inline qsizetype treeSize(const VColorLibraryGroup& group)
{
    qsizetype size = group.items().size() + group.groups().size();
    for (const VColorLibraryGroup* subgroup : group.groups())
        size += treeSize(*subgroup);
    return size;
}

inline void groupFile(const QString& path, const QString& copy)
{
    const std::unique_ptr<VColorLibraryGroup> group(VColorLibrary::readGroupFile(path, false, false));
    if (!group || group->locked() || !VColorLibrary::writeGroupFile(copy, *group))
        return;
    const std::unique_ptr<VColorLibraryGroup> again(VColorLibrary::readGroupFile(copy, false, false));
    if (!again || treeSize(*again) != treeSize(*group) || again->name() != group->name())
        abort();
}

inline void package(const QString& path, const QString& copy)
{
    VColorLibrary library{VColorFolderList{}};
    const QList<VColorLibraryItem*> colors = library.readPackage(path, nullptr);
    if (!colors.isEmpty() && library.writePackage(copy, colors)) {
        const QList<VColorLibraryItem*> again = library.readPackage(copy, nullptr);
        const bool same = again.size() == colors.size();
        qDeleteAll(again);
        if (!same)
            abort();
    }
    qDeleteAll(colors);
}

} // namespace ColorLibraryDetail

// folder: a folder of the caller's own for the input and the copies written back.
inline void readColorFiles(const uint8_t* data, size_t size, const QString& folder)
{
    const QString path = folder + QStringLiteral("/input");
    if (!writeInput(path, data, size))
        return;
    ColorLibraryDetail::groupFile(path, folder + QStringLiteral("/copy.vcl"));
    ColorLibraryDetail::package(path, folder + QStringLiteral("/copy.vcp"));
}

} // namespace VFuzz
