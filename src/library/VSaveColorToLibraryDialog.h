// Asks for the group and the name under which a colour sent from elsewhere is stored.
#pragma once
#include <QDialog>

class QLineEdit;
class VColorGroupTree;
class VColorLibraryGroup;
class VLibraryContext;

class VSaveColorToLibraryDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VSaveColorToLibraryDialog(VLibraryContext* context);

    VColorLibraryGroup* selectedGroup() const;
    QString name() const;
    QLineEdit* nameField() const { return m_name; }
    VColorGroupTree* groupTree() const { return m_tree; }

  public slots:
    void accept() override;

  private:
    QLineEdit* m_name;
    VColorGroupTree* m_tree;
};
