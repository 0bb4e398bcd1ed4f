// Asks for the name and the camera of a new scene set. A blank name, "Default" and the names of
// the existing sets (in any letter case) keep the dialog open.
#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class VContext;

class VCreateSceneSetDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VCreateSceneSetDialog(VContext* context, QWidget* parent = nullptr);

    // The typed name with white space simplified.
    QString name() const;
    // The chosen camera's name; empty for "None".
    QString camera() const;
    QLineEdit* nameEdit() const { return nameField; }
    QComboBox* cameraBox() const { return cameraField; }

  public slots:
    void accept() override;

  private:
    VContext* context;
    QLineEdit* nameField;
    QComboBox* cameraField;
};
