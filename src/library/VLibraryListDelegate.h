// The icon list's delegate on a library page: a name edited in place renames the entry's file
// through the library; a refused rename keeps the old text and says so.
#pragma once
#include "VIconListItemDelegate.h"

class VAbstractLibrary;

class VLibraryListDelegate : public VIconListItemDelegate
{
    Q_OBJECT

  public:
    VLibraryListDelegate(QObject* parent, VAbstractLibrary* library);

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  private:
    VAbstractLibrary* library;
};
