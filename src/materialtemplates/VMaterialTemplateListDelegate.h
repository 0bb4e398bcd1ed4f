// Commits an in-place edit of the template list as a rename of the current template.
#pragma once
#include <QStyledItemDelegate>

class VMaterialTemplateList;

class VMaterialTemplateListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    explicit VMaterialTemplateListDelegate(VMaterialTemplateList* list);

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  private:
    VMaterialTemplateList* list;
};
