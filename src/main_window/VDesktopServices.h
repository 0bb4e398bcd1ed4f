// The desktop's answers to the application core: message boxes through the prompt service,
// the application's style sheet, the configuration file and the thumbnail cache.
#pragma once
#include "VContextServices.h"

#include <QPointer>

#include "VConfigurationContext.h"

class VDesktopServices : public VContextServices
{
  public:
    void critical(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    void applyStyleSheet(const QString& sheet) override;
    void setDisplayGamma(float gamma) override;

    VConfigurationContext* createConfiguration(int majorVersion, VCloudPlugin* cloudPlugin) override;
    VCoreConfiguration configuration() const override;
    void setSaveOnExit(bool on) override;
    void storeDefaultResolution(int width, int height) override;
    void storeMaterialHdrImage(const QString& path) override;
    VPluginStates pluginStates() const override;
    void storePluginStates(const VPluginStates& states) override;
    void saveConfiguration() override;
    void disableStereoMode() override;

    VPixmapCache* createThumbnailCache() override;
    void destroyThumbnailCache(VPixmapCache* cache) override;

    // The configuration made by createConfiguration (owned by the application context).
    VConfigurationContext* configurationContext() const { return config; }
    // Uses a configuration made elsewhere (tests); not owned.
    void useConfiguration(VConfigurationContext* configuration) { config = configuration; }

  private:
    QPointer<VConfigurationContext> config;
};
