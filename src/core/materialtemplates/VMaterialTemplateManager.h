// The store of material templates: the template folders, the templates found in them and the
// current template. The first folder receives new and imported templates.
#pragma once
#include "VMaterialTemplateFolder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class VMaterialTemplate;
class tvkRT_api;

class VMaterialTemplateManager : public QObject
{
    Q_OBJECT

  public:
    using FolderList = QList<VMaterialTemplateFolder>;

    // Keeps the folders and scans them.
    explicit VMaterialTemplateManager(const FolderList& folders, QObject* parent = nullptr);
    ~VMaterialTemplateManager() override;

    const FolderList& folders() const { return templateFolders; }
    // Owned, in scan order, then in order of addition.
    const std::vector<VMaterialTemplate*>& templates() const { return list; }
    QStringList templateNames() const;
    // Exact name; null when none.
    VMaterialTemplate* findTemplate(const QString& name) const;
    // Without regard to case.
    bool containsTemplate(const QString& name) const;

    // The template whose rule file has the base name of path, else path loaded and added.
    bool setCurrentTemplate(const QString& path);
    // A new empty template in the first folder, saved with api; null when none was made.
    // Emits updated() either way.
    VMaterialTemplate* createTemplate(const QString& name, tvkRT_api* api);
    // A copy of the current template named name, which becomes current.
    bool duplicateCurrentTemplate(const QString& name);
    bool renameCurrentTemplate(const QString& newName);
    // Removes the template's folder and entry; the first template becomes current whatever
    // happened, and updated() is emitted.
    bool deleteTemplate(const QString& name);
    // Drops the template's entry and deletes it, leaving its files; as deleteTemplate otherwise.
    void forgetTemplate(VMaterialTemplate* forgotten);
    // Takes over a template made elsewhere (a package import).
    void appendTemplate(VMaterialTemplate* added);

    // Read and set directly by the template windows and the import options.
    VMaterialTemplate* currentTemplate = nullptr;

  signals:
    void updated();

  private:
    void scanFolders();

    FolderList templateFolders;
    std::vector<VMaterialTemplate*> list;
};
