// The wizard's page that shows the animation just made in a properties panel.
#pragma once
#include "VAnimationWizardData.h"

#include <QWidget>

class VAnimationProperties;

class VAnimationPropertiesWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VAnimationPropertiesWidget(VAnimationWizardData* data, QWidget* parent = nullptr);

    VAnimationProperties* properties() const { return panel; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    VAnimationWizardData* data;
    VAnimationProperties* panel;
};
