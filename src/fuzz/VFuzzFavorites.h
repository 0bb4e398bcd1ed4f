// The body of the favourites' fuzz target, shared with the tests that replay its corpus. The
// input is a favourite group's XML file in the favourites folder; the folder is loaded as the
// library window loads it and its keys resolved. What a group read saves must load again with
// the same keys.
#pragma once
#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "fuzz/VFuzzSupport.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

// folder: a folder of the caller's own; "favorites" below it holds the input only.
inline void readFavorites(const uint8_t* data, size_t size, const QString& folder)
{
    const QString favorites = folder + QStringLiteral("/favorites");
    QDir(favorites).removeRecursively();
    const QString path = favorites + QStringLiteral("/Input.xml");
    if (!writeInput(path, data, size))
        return;
    {
        VFavoritesLibrary library(favorites);
        library.load();
        library.resolveItems(VFavoritesLibrary::Sources{});
    }
    VFavoriteLibrary group(path);
    if (!group.load() || !group.save())
        return;
    VFavoriteLibrary again(path);
    if (!again.load())
        abort();
    for (int kind = 0; kind < VFavoriteLibrary::KindCount; ++kind)
        if (again.keys(VFavoriteLibrary::Kind(kind)) != group.keys(VFavoriteLibrary::Kind(kind)))
            abort();
}

} // namespace VFuzz
