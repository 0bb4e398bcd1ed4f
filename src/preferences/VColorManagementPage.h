#pragma once
#include "VPreferencesPage.h"

class VColorManagementPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    VColorManagementPage() = default;

    void apply() override {}
    QString name() const override { return tr("Color Management"); }
};
