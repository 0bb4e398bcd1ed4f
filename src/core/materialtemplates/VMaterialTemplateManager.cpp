/*
 * Keeps the list of loaded material templates and which of them is current. The constructor fills
 * the list from the template folders; creating, duplicating and opening add to it, and the
 * destructor deletes what it still holds. The current template is a plain pointer to an object in
 * the list, so code that removes an entry has to move that pointer as well. The updated() signal
 * follows creating and forgetting a template, not the other changes.
 */
#include "VMaterialTemplateManager.h"

#include "VMaterialTemplate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

VMaterialTemplateManager::VMaterialTemplateManager(const FolderList& folders, QObject* parent)
    : QObject(parent), templateFolders(folders)
{
    scanFolders();
}

VMaterialTemplateManager::~VMaterialTemplateManager()
{
    for (VMaterialTemplate* item : list)
        delete item;
}

void VMaterialTemplateManager::scanFolders()
{
    for (const VMaterialTemplateFolder& folder : templateFolders) {
        QDir dir(folder.path);
        if (!dir.exists())
            QDir().mkpath(folder.path);
        const QStringList names =
            dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            auto* loaded = new VMaterialTemplate(folder.readOnly);
            // Only a sub-folder NAME with a readable NAME.vmt becomes a template; others are
            // passed over without a message.
            if (loaded->load(QDir(dir.filePath(name)).filePath(name + QStringLiteral(".vmt"))))
                list.push_back(loaded);
            else
                delete loaded;
        }
    }
    if (!currentTemplate && !list.empty())
        currentTemplate = list.front();
}

QStringList VMaterialTemplateManager::templateNames() const
{
    QStringList names;
    for (const VMaterialTemplate* item : list)
        names << item->name();
    return names;
}

VMaterialTemplate* VMaterialTemplateManager::findTemplate(const QString& name) const
{
    for (VMaterialTemplate* item : list)
        if (item->name() == name)
            return item;
    return nullptr;
}

bool VMaterialTemplateManager::containsTemplate(const QString& name) const
{
    // Ignores case, unlike findTemplate(): with Steel loaded, steel counts as present here but is
    // not found there.
    return std::any_of(list.begin(), list.end(), [&](const VMaterialTemplate* item) {
        return item->name().compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool VMaterialTemplateManager::setCurrentTemplate(const QString& path)
{
    // Loaded templates are matched by base name, not by folder, so /b/Steel.vmt selects a loaded
    // /a/Steel.vmt.
    const QString baseName = QFileInfo(path).completeBaseName();
    for (VMaterialTemplate* item : list) {
        if (QFileInfo(item->path).completeBaseName() == baseName) {
            currentTemplate = item;
            return true;
        }
    }
    auto* loaded = new VMaterialTemplate(false);
    if (!loaded->load(path)) {
        delete loaded;
        return false;
    }
    list.push_back(loaded);
    currentTemplate = loaded;
    return true;
}

VMaterialTemplate* VMaterialTemplateManager::createTemplate(const QString& name, tvkRT_api* api)
{
    VMaterialTemplate* created = nullptr;
    if (!templateFolders.isEmpty()) {
        // New templates go into the first folder of the list, and the current template does not
        // change.
        created = VMaterialTemplate::create(templateFolders.front().path, name, api);
        if (created)
            list.push_back(created);
    }
    emit updated();
    return created;
}

bool VMaterialTemplateManager::duplicateCurrentTemplate(const QString& name)
{
    if (!currentTemplate)
        return false;
    auto* copy = new VMaterialTemplate(false);
    if (!copy->duplicateFrom(name, *currentTemplate)) {
        delete copy;
        return false;
    }
    list.push_back(copy);
    currentTemplate = copy;
    return true;
}

bool VMaterialTemplateManager::renameCurrentTemplate(const QString& newName)
{
    return currentTemplate && currentTemplate->rename(newName);
}

bool VMaterialTemplateManager::deleteTemplate(const QString& name)
{
    VMaterialTemplate* doomed = findTemplate(name);
    const bool removed = doomed && VMaterialTemplate::removeFolder(doomed->path);
    // Comes after the folder removal, which still needs the template's path: forgetting deletes
    // the object.
    forgetTemplate(doomed);
    return removed;
}

void VMaterialTemplateManager::forgetTemplate(VMaterialTemplate* forgotten)
{
    const auto found = std::find(list.begin(), list.end(), forgotten);
    if (found != list.end()) {
        list.erase(found);
        delete forgotten;
    }
    // The current template may be the one just deleted, so the first entry takes over, or null
    // when the list is empty.
    currentTemplate = list.empty() ? nullptr : list.front();
    emit updated();
}

void VMaterialTemplateManager::appendTemplate(VMaterialTemplate* added)
{
    // The list owns its entries, and a pointer held twice would be deleted twice by the
    // destructor.
    if (added && std::find(list.begin(), list.end(), added) == list.end())
        list.push_back(added);
}
