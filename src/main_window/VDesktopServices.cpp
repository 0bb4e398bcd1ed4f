/*
 * Carries out the core's requests with the desktop's own means: prompts, style sheet, settings and
 * thumbnails. The settings methods share one guarded pointer, config, which is set by
 * createConfiguration() or useConfiguration() and turns null when the configuration is destroyed.
 * Without it, reads give default or empty answers and writes do nothing, so the methods may be
 * called before a configuration exists or after it is gone. Thumbnail caches are independent of it
 * and draw on the realtime API through a shared source.
 */
#include "VDesktopServices.h"

#include "VCloudPlugin.h"
#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VPixmapCache.h"
#include "VPromptService.h"
#include "VContext.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QApplication>
#include <QCoreApplication>

// This and the next two methods differ only in severity. The prompt service is asked for anew on
// each call, so no pointer to it is kept here.
void VDesktopServices::critical(const QString& title, const QString& text)
{
    VPromptService::current().showMessage({VPromptService::Severity::Critical, title, text}, nullptr);
}

void VDesktopServices::warning(const QString& title, const QString& text)
{
    VPromptService::current().showMessage({VPromptService::Severity::Warning, title, text}, nullptr);
}

void VDesktopServices::information(const QString& title, const QString& text)
{
    VPromptService::current().showMessage({VPromptService::Severity::Information, title, text}, nullptr);
}

void VDesktopServices::applyStyleSheet(const QString& sheet)
{
    // The cast gives null when there is no application object or it is not a QApplication, for
    // example in a console program; the sheet is then dropped.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        application->setStyleSheet(sheet);
}

void VDesktopServices::setDisplayGamma(float gamma)
{
    VCOLOR::setGamma(gamma);
}

// Returns a configuration that this class does not delete; config only watches it. The plug-in's
// settings are handed over before load(), and the library folders are created after it, when the
// stored values have been read.
VConfigurationContext* VDesktopServices::createConfiguration(int majorVersion, VCloudPlugin* cloudPlugin)
{
    auto* configuration = new VConfigurationContext(majorVersion);
    if (cloudPlugin)
        configuration->setCloudSettings(cloudPlugin->settings());
    configuration->load();
    configuration->createLibraryFolders();
    // Set last, so while load() runs the other methods still answer from the earlier
    // configuration, or as if there were none.
    config = configuration;
    return configuration;
}

// Copies the settings field by field into a plain structure, so the core needs no access to the
// configuration class. The result is a snapshot: later changes to config do not reach a structure
// already handed out. A new setting has to be added here too, or the core sees only the
// structure's default for it.
VCoreConfiguration VDesktopServices::configuration() const
{
    if (!config)
        return VContextServices::configuration();
    VCoreConfiguration values;
    values.applicationFolder = config->applicationFolder;
    values.resourceRootFolder = config->resourceRootFolder;
    values.sceneFolder = config->sceneFolder;
    // The two sides use different names here: the core's renderings folder is the configuration's
    // screenshot folder.
    values.renderingsFolder = config->screenshotFolder;
    values.downloadsFolder = config->downloadsFolder;
    values.favoritesFolder = config->favoritesFolder;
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
    values.maxOutputWindowMemory = config->maxOutputWindowMemory;
    values.stereoRendering = config->stereoRendering;
    values.stereoEyeDistance = config->stereoEyeDistance;
    values.coresToUse = config->coresToUse;
    values.useGlossInsteadOfRoughness = config->useGlossInsteadOfRoughness;
    values.pluginFolder = config->pluginFolder;
    values.language = config->language;
    // Filled by position, so the four values must stay in the order in which the navigation
    // structure declares its members.
    values.navigation = {config->undoCameraMovements, config->spaceNavigatorModelMode,
                         config->spaceNavigatorSensitivity, config->spaceNavigatorMajorAxis};
    values.stereoModeEnable = config->stereoModeEnable;
    values.screenshotCompression = config->screenshotCompression;
    values.backgroundBrightness = config->backgroundBrightness;
    values.reverseScrollingCameraDistance = config->reverseScrollingCameraDistance;
    values.enableRealtimeSubmenus = config->enableRealtimeSubmenus;
    values.oldStyleMaterialPaste = config->oldStyleMaterialPaste;
    values.enableHeadsupDisplay = config->enableHeadsupDisplay;
    values.enableCoordinateLegend = config->enableCoordinateLegend;
    values.showLightSources = config->showLightSources;
    values.showOpenglPreview = config->showOpenglPreview;
    values.useSlowObjectHighlight = config->useSlowObjectHighlight;
    values.disableOutlineMode = config->disableOutlineMode;
    values.disableOutlineLimit = config->disableOutlineLimit;
    return values;
}

void VDesktopServices::setSaveOnExit(bool on)
{
    if (config)
        config->setSaveOnExit(on);
}

// Width and height are stored by two separate calls, so code that reacts to the first can still
// see the old height.
void VDesktopServices::storeDefaultResolution(int width, int height)
{
    if (!config)
        return;
    config->set(&VConfigurationContext::defaultWidth, width);
    config->set(&VConfigurationContext::defaultHeight, height);
}

void VDesktopServices::disableStereoMode()
{
    if (config)
        config->set(&VConfigurationContext::stereoModeEnable, false);
}

void VDesktopServices::storeMaterialHdrImage(const QString& path)
{
    if (config)
        config->set(&VConfigurationContext::materialHdrImage, path);
}

// Also filled by position: the enabled states first, then the settings, the same pair that
// storePluginStates() writes back. Without a configuration both are empty.
VPluginStates VDesktopServices::pluginStates() const
{
    if (!config)
        return {};
    return {config->pluginEnabled, config->pluginSettings};
}

void VDesktopServices::storePluginStates(const VPluginStates& states)
{
    if (!config)
        return;
    config->set(&VConfigurationContext::pluginEnabled, states.enabled);
    config->set(&VConfigurationContext::pluginSettings, states.settings);
}

void VDesktopServices::saveConfiguration()
{
    if (config)
        config->save();
}

namespace
{

// Thumbnails read their files through the realtime API's scene and tone float images with
// its environment settings.
class RealtimeThumbnailSource : public VPixmapCacheSource
{
  public:
    tvkScene* imageScene() override
    {
        // The API is looked up on each call instead of being kept, so a cache may be made before
        // the API exists. Until then there is no scene and null is returned.
        tvkRT_api* api = VContext::instance()->realtimeApi();
        return api ? api->scene() : nullptr;
    }
    float environmentBrightness() override
    {
        return read(RTSET_ENVIRONMENT_BRIGHTNESS).environment_brightness;
    }
    float environmentGamma() override { return read(RTSET_ENVIRONMENT_GAMMA).environment_gamma; }

  private:
    // Asks the API for the settings named in the mask; each caller passes the one flag whose field
    // it then returns. Both fields start at 1.0, which is the answer as long as there is no
    // realtime API.
    static tvkRT_settings read(uint32_t mask)
    {
        tvkRT_settings settings{};
        settings.environment_brightness = 1.0f;
        settings.environment_gamma = 1.0f;
        if (tvkRT_api* api = VContext::instance()->realtimeApi())
            api->get_settings(&settings, tvkRT_settings_mask(mask), RTX_NONE);
        return settings;
    }
};

} // namespace

VPixmapCache* VDesktopServices::createThumbnailCache()
{
    // One source serves every cache made here. It holds no data of its own, and being static it
    // outlives the caches that keep its address; a local object would leave them with a dangling
    // pointer.
    static RealtimeThumbnailSource source;
    auto* cache = new VPixmapCache;
    cache->setSource(&source);
    return cache;
}

// Counterpart of createThumbnailCache(), which allocates with new. Null is allowed, and the shared
// source is left alone.
void VDesktopServices::destroyThumbnailCache(VPixmapCache* cache)
{
    delete cache;
}
