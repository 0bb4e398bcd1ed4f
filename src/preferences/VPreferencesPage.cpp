#include "VPreferencesPage.h"

#include "VConfigurationContext.h"
#include "VContext.h"

VPreferencesPage::VPreferencesPage(VContext* context, QWidget* parent) : QWidget(parent), context(context) {}

void VPreferencesPage::cancel() {}

VConfigurationContext& VPreferencesPage::configuration() const
{
    if (auto* config = context ? context->configuration() : nullptr)
        return *config;
    static VConfigurationContext* fallback = [] {
        auto* config = new VConfigurationContext(VContext::kMajorVersion);
        config->setSaveOnExit(false);
        return config;
    }();
    return *fallback;
}
