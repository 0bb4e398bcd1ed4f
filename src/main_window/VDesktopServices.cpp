#include "VDesktopServices.h"

#include "VCloudPlugin.h"
#include "VConfigurationContext.h"
#include "VPixmapCache.h"
#include "VPromptService.h"

#include <QApplication>
#include <QCoreApplication>

void VDesktopServices::critical(const QString& title, const QString& text)
{
    VPromptService::current().showMessage({VPromptService::Severity::Critical, title, text}, nullptr);
}

void VDesktopServices::warning(const QString& title, const QString& text)
{
    VPromptService::current().showMessage({VPromptService::Severity::Warning, title, text}, nullptr);
}

void VDesktopServices::applyStyleSheet(const QString& sheet)
{
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        application->setStyleSheet(sheet);
}

QObject* VDesktopServices::createConfiguration(int majorVersion, VCloudPlugin* cloudPlugin)
{
    auto* configuration = new VConfigurationContext(majorVersion);
    if (cloudPlugin)
        configuration->setCloudSettings(cloudPlugin->settings());
    configuration->load();
    configuration->createLibraryFolders();
    config = configuration;
    return configuration;
}

VCoreConfiguration VDesktopServices::configuration() const
{
    if (!config)
        return VContextServices::configuration();
    VCoreConfiguration values;
    values.applicationFolder = config->applicationFolder;
    values.resourceRootFolder = config->resourceRootFolder;
    values.sceneFolder = config->sceneFolder;
    values.renderingsFolder = config->screenshotFolder;
    values.stylesheet = config->stylesheet;
    values.materialHdrImage = config->materialHdrImage;
    values.iccColorProfile = config->iccColorProfile;
    values.environmentFolders = config->environmentFolders;
    values.backplateFolders = config->backplateFolders;
    values.textureFolders = config->textureFolders;
    values.materialFolders = config->materialFolders;
    values.colorFolders = config->colorFolders;
    values.materialTemplateFolders = config->materialTemplateFolders;
    values.enableColorManagement = config->enableColorManagement;
    values.enableGpu = config->enableGpu;
    values.stereoRendering = config->stereoRendering;
    values.stereoEyeDistance = config->stereoEyeDistance;
    values.coresToUse = config->coresToUse;
    return values;
}

void VDesktopServices::setSaveOnExit(bool on)
{
    if (config)
        config->setSaveOnExit(on);
}

void VDesktopServices::storeDefaultResolution(int width, int height)
{
    if (!config)
        return;
    config->defaultWidth = width;
    config->defaultHeight = height;
}

void VDesktopServices::storeMaterialHdrImage(const QString& path)
{
    if (config)
        config->materialHdrImage = path;
}

VPixmapCache* VDesktopServices::createThumbnailCache()
{
    return new VPixmapCache;
}

void VDesktopServices::destroyThumbnailCache(VPixmapCache* cache)
{
    delete cache;
}
