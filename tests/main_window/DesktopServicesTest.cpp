// What the desktop hands the application core: configuration values, writes back and the
// thumbnails' view of the realtime API.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDesktopServices.h"
#include "VPixmapCache.h"
#include "VScriptedPromptService.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkRT_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Each test puts one VDesktopServices in front of something the test owns and checks both
// directions of the traffic. A configuration is lent by pointer, its values are read out as a
// copy, and stores must show up in the lent object or in its saved file. Messages are caught by a
// scripted prompt service, and the thumbnail test sets a stub realtime API with fixed environment
// numbers on the shared VContext. Since that context outlives the test, the stub has to be taken
// off it again before it is destroyed.
class EnvironmentApi : public tvkRT_api_base
{
  public:
    // The API created here is handed to the base and freed through inner() in the destructor, so
    // this object owns it for its whole life.
    EnvironmentApi() : tvkRT_api_base(tvkRT_create_api()) {}
    ~EnvironmentApi() override { tvkRT_free_api(inner()); }
    // Only the fields whose mask bits are set get written; a mask with neither bit still returns
    // true and leaves the output as the caller had it.
    bool get_settings(tvkRT_settings* out, tvkRT_settings_mask mask, int) override
    {
        if (mask & RTSET_ENVIRONMENT_BRIGHTNESS)
            out->environment_brightness = 2.5f;
        if (mask & RTSET_ENVIRONMENT_GAMMA)
            out->environment_gamma = 1.8f;
        return true;
    }
};

} // namespace

TEST(DesktopServices, ConfigurationValuesAndWritesGoThroughTheConfiguration)
{
    VConfigurationContext configuration(5, QCoreApplication::applicationDirPath());
    configuration.resourceRootFolder = QStringLiteral("/res");
    configuration.sceneFolder = QStringLiteral("/scenes");
    configuration.screenshotFolder = QStringLiteral("/renders");
    configuration.coresToUse = 3;
    configuration.useGlossInsteadOfRoughness = true;
    configuration.stereoEyeDistance = 0.25f;
    configuration.undoCameraMovements = true;
    configuration.environmentFolders = {{QStringLiteral("/env"), true, true}};
    configuration.setSaveOnExit(false);
    VDesktopServices services;
    services.useConfiguration(&configuration);

    // The values are held as a copy taken now, so the stores further down are checked on the
    // configuration object and not on this one.
    const VCoreConfiguration values = services.configuration();
    EXPECT_EQ(values.resourceRootFolder, QStringLiteral("/res"));
    EXPECT_EQ(values.sceneFolder, QStringLiteral("/scenes"));
    // The same folder goes by two names: screenshotFolder in the configuration, renderingsFolder
    // in the core's values.
    EXPECT_EQ(values.renderingsFolder, QStringLiteral("/renders"));
    EXPECT_EQ(values.coresToUse, 3);
    EXPECT_TRUE(values.useGlossInsteadOfRoughness);
    EXPECT_EQ(values.stereoEyeDistance, 0.25f);
    EXPECT_TRUE(values.navigation.undoCameraMovements);
    EXPECT_EQ(values.environmentFolders, configuration.environmentFolders);

    services.storeDefaultResolution(1024, 576);
    services.storeMaterialHdrImage(QStringLiteral("/env/studio.hdr"));
    EXPECT_EQ(configuration.defaultWidth, 1024);
    EXPECT_EQ(configuration.defaultHeight, 576);
    EXPECT_EQ(configuration.materialHdrImage, QStringLiteral("/env/studio.hdr"));
}

// The plug-in host's states reach the configuration's maps and its file.
TEST(DesktopServices, PluginStatesGoThroughTheConfiguration)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    VConfigurationContext configuration(5, QStringLiteral("/app"));
    configuration.setSaveOnExit(false);
    // The explicit save below writes to this path, so it must point into the scratch folder before
    // saveConfiguration() runs.
    configuration.filePath = scratch.filePath(QStringLiteral("vistrel5.xml"));
    configuration.language = QStringLiteral("german");
    // An entry that is already there and switched off shows that storing new states keeps the old
    // ones; having no settings, it is also the case that is saved with an empty config attribute.
    configuration.pluginEnabled = {{QStringLiteral("known"), false}};
    VDesktopServices services;
    services.useConfiguration(&configuration);

    // The plug-in folder is derived from the program folder given to the constructor: "/app"
    // becomes "/app/plugins".
    EXPECT_EQ(services.configuration().pluginFolder, QStringLiteral("/app/plugins"));
    EXPECT_EQ(services.configuration().language, QStringLiteral("german"));
    VPluginStates states = services.pluginStates();
    EXPECT_EQ(states.enabled, configuration.pluginEnabled);
    // This edits the test's own copy. The configuration is compared only after
    // storePluginStates(), when both maps must match as a whole: "known" still false,
    // "test.generic" now true.
    states.enabled[QStringLiteral("test.generic")] = true;
    states.settings[QStringLiteral("test.generic")] = "blob";
    services.storePluginStates(states);
    EXPECT_EQ(configuration.pluginEnabled, states.enabled);
    EXPECT_EQ(configuration.pluginSettings, states.settings);

    services.saveConfiguration();
    QFile file(configuration.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(R"(<plugin enabled="true" config="blob">test.generic</plugin>)"))
        << text.constData();
    EXPECT_TRUE(text.contains(R"(<plugin enabled="false" config="">known</plugin>)")) << text.constData();
}

// The plug-in host's warnings and notices are boxes of the prompt service.
TEST(DesktopServices, MessagesGoThroughThePromptService)
{
    VScriptedPromptService prompts;
    // The guard is declared after the prompts it refers to, so it is destroyed first and never
    // outlives them.
    VPromptServiceGuard guard(&prompts);
    VDesktopServices services;
    services.warning(QStringLiteral("Vistrel"),
                     QStringLiteral("Version mismatch. Cannot load plugin libv11.so."));
    services.information(QStringLiteral("Vistrel"),
                         QStringLiteral("Auto will be enabled upon next start of Vistrel."));
    // One log entry is the kind of box, the title and the text joined by ": ", in the order of the
    // calls.
    EXPECT_EQ(prompts.log,
              (QStringList{"warning: Vistrel: Version mismatch. Cannot load plugin libv11.so.",
                           "information: Vistrel: Auto will be enabled upon next start of Vistrel."}));
}

TEST(DesktopServices, ThumbnailsToneWithTheRealtimeEnvironment)
{
    VDesktopServices services;
    EnvironmentApi api;
    VContext::instance()->setRealtimeApi(&api);
    VPixmapCache* cache = services.createThumbnailCache();
    ASSERT_NE(cache, nullptr);
    VPixmapCacheSource* source = cache->source();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->environmentBrightness(), 2.5f);
    EXPECT_EQ(source->environmentGamma(), 1.8f);
    EXPECT_EQ(source->imageScene(), api.scene());
    // The API is cleared while the cache and its source are still alive. The brightness then falls
    // from 2.5 to 1.0 on the same source, which shows that it is looked up at each call and not
    // kept from creation.
    VContext::instance()->setRealtimeApi(nullptr);
    EXPECT_EQ(source->environmentBrightness(), 1.0f) << "neutral without an API";
    services.destroyThumbnailCache(cache);
}
