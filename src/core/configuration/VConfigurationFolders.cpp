// The "folders" section: the resource root, single folders, last-used folders and the
// library folder lists.
#include "VConfigurationContext.h"
#include "VConfigurationKey.h"

#include <QDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <utility>

using C = VConfigurationContext;

namespace
{

// One row ties an element name to the member that holds its path. Reading, writing and
// folderKeyName all walk the same rows, so a folder added here is covered by all three.
struct SingleFolder {
    const char* key;
    QString C::*member;
    // With true, "C:/shots" is stored as "C:\shots" on Windows; with false the text is kept
    // exactly as the file has it.
    bool native; // paths of the library folders come back in native separators
};

// The rows are written in this order. The names are matched exactly on reading, so renaming one
// makes the value in existing files go unread.
const SingleFolder singleFolders[] = {
    {"screenshot", &C::screenshotFolder, true},
    {"scene", &C::sceneFolder, true},
    {"animation", &C::animationFolder, true},
    {"favorites", &C::favoritesFolder, true},
    {"last_open", &C::lastOpenFolder, false},
    {"last_import", &C::lastImportFolder, false},
    {"last_environment", &C::lastEnvironmentFolder, false},
    {"last_backplate", &C::lastBackplateFolder, false},
    {"last_texture", &C::lastTextureFolder, false},
};

// Here one element stands for one folder: a list of three folders is three elements of the same
// name, and their order in the file is the order in the list.
struct FolderListKey {
    const char* key;
    VFolderList C::*member;
};

// The template key is spelled "masterial" in every file there is; keep it.
const FolderListKey folderLists[] = {
    {"material", &C::materialFolders},  {"environmentimage", &C::environmentFolders},
    {"texture", &C::textureFolders},    {"backplate", &C::backplateFolders},
    {"color_folder", &C::colorFolders}, {"masterial_template_folder", &C::materialTemplateFolders},
};

VFolderEntry readFolderEntry(QXmlStreamReader& reader)
{
    // The attributes have to be taken before readElementText, which moves the reader on to the end
    // tag, where they are gone.
    const auto attributes = reader.attributes();
    VFolderEntry entry;
    // A missing attribute gives an empty value, so both flags are false unless the file says
    // exactly "true".
    entry.readOnly = attributes.value(QLatin1String("readonly")) == QLatin1String("true");
    entry.isDefault = attributes.value(QLatin1String("default")) == QLatin1String("true");
    entry.path = QDir::toNativeSeparators(reader.readElementText());
    return entry;
}

void dropBlankEntries(VFolderList& folders)
{
    // simplified() strips all outer whitespace, so a path of only spaces or line breaks counts as
    // blank too.
    folders.removeIf([](const VFolderEntry& entry) { return entry.path.simplified().isEmpty(); });
}

} // namespace

// Finds the name by comparing addresses, so the pointer must be to a member of this very object; a
// copy of the value, or the member of another instance, gives the empty string.
QString C::folderKeyName(const void* member) const
{
    if (member == &resourceRootFolder)
        return QStringLiteral("resource_root_folder");
    for (const SingleFolder& folder : singleFolders)
        if (member == &(this->*folder.member))
            return QString::fromLatin1(folder.key);
    for (const FolderListKey& list : folderLists)
        if (member == &(this->*list.member))
            return QString::fromLatin1(list.key);
    return QString();
}

bool C::readFoldersSection(QXmlStreamReader& reader)
{
    // The handler sees one start element at a time, and its returns end only that element's
    // handling. Names found in neither table are passed over. List entries are appended to what
    // the lists already hold, so reading twice into one object would double them.
    const bool ok =
        VConfigurationRules::readSection(reader, QStringLiteral("folders"), [this](QXmlStreamReader& r) {
            const auto name = r.name();
            if (name == QLatin1String("resource_root_folder")) {
                const QString text = r.readElementText();
                // An empty root is no root: the library folders would land at the top of the disk.
                if (!r.hasError() && !text.trimmed().isEmpty())
                    resourceRootFolder = QDir::toNativeSeparators(text);
                return;
            }
            for (const SingleFolder& folder : singleFolders) {
                if (name == QLatin1String(folder.key)) {
                    const QString text = r.readElementText();
                    if (!r.hasError())
                        this->*folder.member = folder.native ? QDir::toNativeSeparators(text) : text;
                    return;
                }
            }
            for (const FolderListKey& list : folderLists) {
                if (name == QLatin1String(list.key)) {
                    const VFolderEntry entry = readFolderEntry(r);
                    if (!r.hasError())
                        (this->*list.member).append(entry);
                    return;
                }
            }
        });
    // This runs after a failed read as well, and covers entries that were in the lists before.
    for (const FolderListKey& list : folderLists)
        dropBlankEntries(this->*list.member);
    return ok;
}

bool C::writeFoldersSection(QXmlStreamWriter& writer)
{
    writer.writeStartElement(QStringLiteral("folders"));
    // An empty root is left out, while the single folders below are written even when empty, so a
    // cleared folder reads back as cleared.
    if (!resourceRootFolder.isEmpty())
        writer.writeTextElement(QStringLiteral("resource_root_folder"), resourceRootFolder);
    for (const SingleFolder& folder : singleFolders)
        writer.writeTextElement(QString::fromLatin1(folder.key), this->*folder.member);
    for (const FolderListKey& list : folderLists) {
        // as_const keeps the loop from detaching the list, which could copy it when its data is
        // shared.
        for (const VFolderEntry& entry : std::as_const(this->*list.member)) {
            writer.writeStartElement(QString::fromLatin1(list.key));
            // Attributes can only be added directly after the start tag, so both come before the
            // path.
            writer.writeAttribute(QStringLiteral("readonly"), VConfigurationRules::fromBool(entry.readOnly));
            writer.writeAttribute(QStringLiteral("default"), VConfigurationRules::fromBool(entry.isDefault));
            writer.writeCharacters(entry.path);
            writer.writeEndElement();
        }
    }
    writer.writeEndElement();
    return true;
}
