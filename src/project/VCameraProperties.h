// The properties panel of a camera selected in the scene tree: its name, and the actions make
// it the active camera, open it on the Camera page ("Settings") and delete it. It works on the
// one camera node it is handed and does not follow camera changes by itself.
#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;
class VContext;
class VNode;

class VCameraProperties : public QWidget
{
    Q_OBJECT

  public:
    explicit VCameraProperties(VContext* context, QWidget* parent = nullptr);

    void setCamera(VNode* node);
    VNode* camera() const { return node; }
    QLineEdit* nameEdit() const { return nameField; }
    QToolButton* makeActiveButton() const { return makeActiveTool; }
    QToolButton* settingsButton() const { return settingsTool; }
    QToolButton* deleteButton() const { return deleteTool; }

  signals:
    // The panel's camera was deleted: the properties tab shows an empty selection.
    void showModelProperties();

  public slots:
    void nameEditingFinished();
    void makeActive();
    void editCamera();
    void deleteCamera();

  private:
    VContext* context;
    VNode* node = nullptr;
    QLineEdit* nameField = nullptr;
    QToolButton* makeActiveTool = nullptr;
    QToolButton* settingsTool = nullptr;
    QToolButton* deleteTool = nullptr;
};
