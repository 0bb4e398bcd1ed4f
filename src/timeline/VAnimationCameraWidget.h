// The wizard's page for the camera a camera animation moves; a new camera can be added here.
#pragma once
#include "VAnimationWizardData.h"

#include <QWidget>

class QListWidget;
class QPushButton;

class VAnimationCameraWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VAnimationCameraWidget(VAnimationWizardData* data, QWidget* parent = nullptr);

    QListWidget* cameraList() const { return list; }
    QPushButton* addCameraButton() const { return addButton; }

  public slots:
    void itemSelectionChanged();
    void newCamera();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void addItem(VNode* camera);

    VAnimationWizardData* data;
    QPushButton* addButton;
    QListWidget* list;
};
