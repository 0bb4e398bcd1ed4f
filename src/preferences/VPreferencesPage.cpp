#include "VPreferencesPage.h"

#include "VConfigurationContext.h"
#include "VContext.h"

VPreferencesPage::VPreferencesPage(QWidget* parent) : QWidget(parent) {}

void VPreferencesPage::cancel() {}

VConfigurationContext& VPreferencesPage::configuration()
{
    if (auto* config = VContext::instance()->configuration())
        return *config;
    static VConfigurationContext* fallback = [] {
        auto* config = new VConfigurationContext(VContext::kMajorVersion);
        config->setSaveOnExit(false);
        return config;
    }();
    return *fallback;
}
