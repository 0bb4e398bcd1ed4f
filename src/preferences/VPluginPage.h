#pragma once
#include "VPreferencesPage.h"

class VPluginPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    VPluginPage() = default;

    void apply() override {}
    QString name() const override { return tr("Plugins"); }
    void refreshList() {}
};
