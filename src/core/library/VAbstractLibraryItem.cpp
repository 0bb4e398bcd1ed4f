/*
 * Ties a file path to the folder that lists it; an entry without a folder has an empty library
 * path and ignores setFolder.
 */
#include "VAbstractLibraryItem.h"

#include "VLibraryFolder.h"

#include <QDir>
#include <QFileInfo>

VAbstractLibraryItem::VAbstractLibraryItem(const QString& filePath, VLibraryFolder* folder)
    : path(QDir::toNativeSeparators(filePath)), owner(folder)
{
    if (owner)
        owner->items().append(this);
}

QString VAbstractLibraryItem::displayPath() const
{
    // Both separators are accepted: "lib\metal\steel.mtl" becomes "lib/metal/steel.mtl", whose
    // last section is "steel.mtl".
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text.section(QLatin1Char('/'), -1);
}

QString VAbstractLibraryItem::libraryPath() const
{
    if (!owner)
        return {};
    return owner->relativePath() + QLatin1Char('/') + QFileInfo(path).fileName();
}

void VAbstractLibraryItem::setFolder(VLibraryFolder* folder)
{
    if (!owner)
        return;
    owner->items().removeOne(this);
    owner = folder;
    if (owner)
        owner->items().append(this);
}
