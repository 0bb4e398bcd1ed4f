#pragma once
#include "VPreferencesPage.h"

class VAdvancedPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    VAdvancedPage() = default;

    void apply() override {}
    QString name() const override { return tr("Advanced"); }
};
