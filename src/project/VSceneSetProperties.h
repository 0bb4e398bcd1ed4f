// The "Scene Set" panel of the properties tab: the chosen scene set's name and the camera it
// is bound to. Names are unique without regard to letter case and "Default" is reserved; a set
// may change the letter case of its own name unless another set is spelled exactly that way.
#pragma once
#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class VContext;

class VSceneSetProperties : public QWidget
{
    Q_OBJECT

  public:
    explicit VSceneSetProperties(VContext* context, QWidget* parent = nullptr);

    void setSceneSet(const QString& name);
    // The name field, the camera list ("None" and the live cameras) and the bound camera again.
    void refresh();
    const QString& sceneSet() const { return name; }
    QLineEdit* nameEdit() const { return nameField; }
    QComboBox* cameraBox() const { return cameraField; }

  public slots:
    void sceneSetNameEditingFinished();
    void cameraActivated(int index);

  signals:
    void sceneSetNameUpdated(const QString& oldName, const QString& newName);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refuse(const QString& text);

    VContext* context;
    QLineEdit* nameField;
    QComboBox* cameraField;
    QString name;
};
