// The turntable wizard's rotation-centre page: a rotation-centre chooser whose choice goes into
// the turntable settings and decides whether Next may be pressed.
#pragma once
#include "VVRWizardBackNextInf.h"

#include <QWidget>

class VVRRotationCenterWidget;
class VVRWizard;

class VVRWizardModelWidget : public QWidget, public VVRWizardBackNextInf
{
    Q_OBJECT

  public:
    explicit VVRWizardModelWidget(VVRWizard* wizard);

    VVRRotationCenterWidget* chooser() const { return centerWidget; }

  public slots:
    void sceneUpdated();
    void rotationCenterMode(int id);
    void selectedNodeId(int id);
    void complete(bool done);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    VVRWizard* wizard;
    VVRRotationCenterWidget* centerWidget;
    bool followsScene = false;
};
