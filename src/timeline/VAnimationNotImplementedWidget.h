// The wizard's page for a kind it cannot make.
#pragma once
#include "VAnimationWizardData.h"

#include <QWidget>

class VAnimationNotImplementedWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VAnimationNotImplementedWidget(VAnimationWizardData* data, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    VAnimationWizardData* data;
};
