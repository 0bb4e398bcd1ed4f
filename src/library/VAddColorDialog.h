// Adds a colour to a group, or edits one: a name and a colour picker. The picker shows the
// stored colour through the inverse gamma function.
#pragma once
#include <QDialog>

class QLineEdit;
class VColor;
class VColorDialog;
class VColorLibraryGroup;

class VAddColorDialog : public QDialog
{
    Q_OBJECT

  public:
    VAddColorDialog(QWidget* parent, VColorLibraryGroup* group, const VColor& color, bool editMode);

    // The name field, simplified.
    QString name() const;
    // The picker's current colour, as picked (no gamma function applied).
    VColor color() const;
    QLineEdit* nameField() const { return m_name; }
    VColorDialog* picker() const { return m_picker; }

  public slots:
    void accept() override;

  private:
    QLineEdit* m_name;
    VColorDialog* m_picker;
    VColorLibraryGroup* m_group;
    bool m_editMode;
};
