/*
 * Keeps favourites of several kinds as two parallel sets of lists: text keys, which are the
 * library paths stored in an XML file, and pointers to the library items themselves. Loading fills
 * only the keys and empties the item lists; the add methods and setImages bring the items in
 * afterwards. Saving writes only the keys, so a favourite whose item was not found stays in the
 * file. The items are not owned here: removing one drops the pointer and its key but does not
 * delete it.
 */
#include "VFavoriteLibrary.h"

#include "VColorLibraryItem.h"
#include "VImageLibraryData.h"
#include "VMaterialLibraryItem.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace
{

struct Section {
    // Element that encloses the entries of one kind.
    const char* section;
    // Element that holds a single key as its text.
    const char* entry;
    // Used only in the debug output of readSection.
    const char* logName;
};

// Indexed by VFavoriteLibrary::Kind.
constexpr Section kSections[VFavoriteLibrary::KindCount] = {
    {"materials", "material", "loadMaterials"},    {"colors", "color", "loadColors"},
    {"textures", "texture", "loadTextures"},       {"environments", "environment", "loadEnvironments"},
    {"backplates", "backplate", "loadBackplates"},
};

// Shared by load and save; with another name, load would return false for files already written.
const QString kRoot = QStringLiteral("vistrel_favorite");

template <typename T> void appendOnce(QList<T*>& list, T* item)
{
    if (!list.contains(item))
        list.append(item);
}

void appendKeyOnce(QStringList& keys, const QString& key)
{
    if (!keys.contains(key))
        keys.append(key);
}

} // namespace

VFavoriteLibrary::VFavoriteLibrary(const QString& path) : filePath(path) {}

QString VFavoriteLibrary::name() const
{
    return QFileInfo(filePath).baseName();
}

bool VFavoriteLibrary::rename(const QString& newName)
{
    // The new name comes without its extension: "a.xml" renamed to "b" becomes "b.xml" in the same
    // folder.
    const QString newPath = QFileInfo(filePath).dir().filePath(newName + QStringLiteral(".xml"));
    // QFile::rename does not overwrite, so a name already taken ends here and filePath still names
    // the existing file.
    if (!QFile::rename(filePath, newPath))
        return false;
    filePath = newPath;
    return true;
}

bool VFavoriteLibrary::load()
{
    qDebug().nospace().noquote() << "Load favorite file: \"" << filePath << "\"";
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().nospace().noquote() << "Could not open file \"" << filePath << "\" for reading.";
        return false;
    }
    // Cleared only once the file is open, so a file that cannot be opened leaves the lists as they
    // were.
    for (QStringList& keys : keyLists)
        keys.clear();
    // The old items belong to the old keys; they go too, or both sets would describe different
    // favourites.
    materialItems.clear();
    environmentItems.clear();
    backplateItems.clear();
    textureItems.clear();
    colorItems.clear();
    bool rootFound = false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == kRoot) {
            rootFound = true;
            readRoot(xml);
        } else {
            qWarning().noquote() << "Favorite library: unknown token" << xml.name().toString() << "in file"
                                 << filePath;
        }
    }
    // readSection appends without looking for duplicates; the first of equal keys keeps its place.
    for (QStringList& keys : keyLists)
        keys.removeDuplicates();
    // True means that the root element was seen, even if the XML breaks off later; keys read up to
    // then are kept.
    return rootFound;
}

// Starts just after the root's start tag and returns at its end tag. Each known section is
// consumed whole by readSection, so this loop goes on behind it. A section that occurs twice adds
// to the same key list.
void VFavoriteLibrary::readRoot(QXmlStreamReader& xml)
{
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == kRoot)
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        bool known = false;
        for (int kind = 0; kind < KindCount && !known; ++kind) {
            if (xml.name() == QLatin1String(kSections[kind].section)) {
                known = true;
                readSection(xml, Kind(kind));
            }
        }
        // An unknown element's content is read on: sections nested in it still count.
        if (!known)
            qDebug().noquote() << "Favorite library: Unknown element" << xml.name().toString() << "in file"
                               << filePath;
    }
}

void VFavoriteLibrary::readSection(QXmlStreamReader& xml, Kind kind)
{
    const Section& section = kSections[kind];
    qDebug().noquote() << "Favorite library:" << section.logName;
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String(section.section))
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // readElementText moves past the entry's end tag. A child element inside an entry raises
        // an XML error, which ends this loop and those of readRoot and load.
        if (xml.name() == QLatin1String(section.entry))
            keyLists[kind].append(xml.readElementText());
        else
            qDebug().noquote() << "Favorite library: Unknown element" << xml.name().toString() << "in file"
                               << filePath;
    }
}

bool VFavoriteLibrary::save()
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning().nospace().noquote() << "Could not open file \"" << filePath << "\" for writing.";
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    // A kind without keys still gets its empty section element.
    for (int kind = 0; kind < KindCount; ++kind) {
        xml.writeStartElement(QLatin1String(kSections[kind].section));
        for (const QString& key : keyLists[kind])
            xml.writeTextElement(QLatin1String(kSections[kind].entry), key);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Closing flushes what is still buffered, so a write that fails only then shows in the error
    // checked below.
    file.close();
    return !xml.hasError() && file.error() == QFileDevice::NoError;
}

void VFavoriteLibrary::addMaterials(const QList<VMaterialLibraryItem*>& items)
{
    for (VMaterialLibraryItem* item : items) {
        // Key and item are checked separately: after a load the key is already there but the item
        // is not, so the key count stays 1 while the item list grows from 0 to 1.
        appendKeyOnce(keyLists[Materials], item->libraryPath());
        appendOnce(materialItems, item);
    }
}

void VFavoriteLibrary::addColors(const QList<VColorLibraryItem*>& items)
{
    for (VColorLibraryItem* item : items) {
        // The key is the colour's path at this moment; renaming or moving the colour later does
        // not change it.
        appendKeyOnce(keyLists[Colors], item->path());
        appendOnce(colorItems, item);
    }
}

// Gives the list itself, not a copy, so callers change the member in place. Materials and colours
// have item lists of other types and get null.
QList<VImageLibraryData*>* VFavoriteLibrary::imageList(Kind kind)
{
    switch (kind) {
    case Environments:
        return &environmentItems;
    case Backplates:
        return &backplateItems;
    case Textures:
        return &textureItems;
    default:
        return nullptr;
    }
}

// Replaces only the items and leaves the keys alone, so keys without a matching item survive the
// next save. A kind without an image list is ignored.
void VFavoriteLibrary::setImages(Kind kind, const QList<VImageLibraryData*>& items)
{
    if (QList<VImageLibraryData*>* list = imageList(kind))
        *list = items;
}

// The kind has to be one of the three with an image list, because the pointer is used unchecked.
void VFavoriteLibrary::addImages(Kind kind, const QList<VImageLibraryData*>& items)
{
    QList<VImageLibraryData*>* list = imageList(kind);
    for (VImageLibraryData* item : items) {
        appendKeyOnce(keyLists[kind], item->libraryPath());
        appendOnce(*list, item);
    }
}

void VFavoriteLibrary::addEnvironments(const QList<VImageLibraryData*>& items)
{
    addImages(Environments, items);
}

void VFavoriteLibrary::addTextures(const QList<VImageLibraryData*>& items)
{
    addImages(Textures, items);
}

void VFavoriteLibrary::addBackplates(const QList<VImageLibraryData*>& items)
{
    addImages(Backplates, items);
}

// Needs an image kind, as addImages does. A null item leaves the keys untouched.
void VFavoriteLibrary::removeImage(Kind kind, VImageLibraryData* item)
{
    imageList(kind)->removeOne(item);
    // The key is worked out from the item's present path, so the item must still exist and have
    // the path it was added with.
    if (item)
        keyLists[kind].removeOne(item->libraryPath());
}

void VFavoriteLibrary::removeMaterial(VMaterialLibraryItem* item)
{
    materialItems.removeOne(item);
    if (item)
        keyLists[Materials].removeOne(item->libraryPath());
}

void VFavoriteLibrary::removeColor(VColorLibraryItem* item)
{
    colorItems.removeOne(item);
    // Call this before the colour is renamed, moved or deleted: path() is built from its current
    // name and groups, and a changed path would no longer match the stored key.
    if (item)
        keyLists[Colors].removeOne(item->path());
}

void VFavoriteLibrary::removeEnvironment(VImageLibraryData* item)
{
    removeImage(Environments, item);
}

void VFavoriteLibrary::removeTexture(VImageLibraryData* item)
{
    removeImage(Textures, item);
}

void VFavoriteLibrary::removeBackplate(VImageLibraryData* item)
{
    removeImage(Backplates, item);
}
