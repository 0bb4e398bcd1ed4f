// Editors of the template rows: none for the "Default" source cell; the new-material cell
// completes over the material library's names, narrowed to the names holding every typed word.
#pragma once
#include <QStringList>
#include <QStyledItemDelegate>

class QCompleter;
class QLineEdit;
class VMaterialTemplateTreeWidget;

class VMaterialTemplateTreeWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    explicit VMaterialTemplateTreeWidgetDelegate(VMaterialTemplateTreeWidget* tree);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The names of the word list holding every blank-separated part of text, any case.
    static QStringList namesMatching(const QStringList& names, const QString& text);

  private slots:
    void destinationNameEdited(const QString& text);
    void editingFinished();

  private:
    VMaterialTemplateTreeWidget* tree;
    mutable QStringList wordList;
};
