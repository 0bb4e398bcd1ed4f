// The store of material templates, over folders given as (path, read-only) pairs.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

class VMaterialTemplateManager
{
  public:
    using FolderList = QList<QPair<QString, bool>>;

    explicit VMaterialTemplateManager(const FolderList& folders);
    const FolderList& folders() const { return templateFolders; }

  private:
    FolderList templateFolders;
};
