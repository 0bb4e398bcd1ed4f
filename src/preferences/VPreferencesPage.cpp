/*
 * Gives the preference pages their common parts: access to the configuration they edit, a cancel()
 * that does nothing unless overridden, and a check box helper.
 */
#include "VPreferencesPage.h"

#include <QCheckBox>

#include "VConfigurationContext.h"
#include "VContext.h"

VPreferencesPage::VPreferencesPage(VContext* context, QWidget* parent) : QWidget(parent), context(context) {}

void VPreferencesPage::cancel() {}

VConfigurationContext& VPreferencesPage::configuration() const
{
    if (auto* config = context ? context->configuration() : nullptr)
        return *config;
    // Built on first need and then shared by all pages that lack a configuration.
    static VConfigurationContext* fallback = [] {
        auto* config = new VConfigurationContext(VContext::kMajorVersion);
        config->setSaveOnExit(false);
        return config;
    }();
    return *fallback;
}

QCheckBox* VPreferencesPage::checkBox(const QString& text, bool checked, const char* objectName)
{
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    box->setObjectName(QLatin1String(objectName));
    return box;
}
