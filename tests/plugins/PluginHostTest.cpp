// The plug-in host over a scratch plug-in folder: folders, scans, configured states, the
// plug-ins page's switches, stored settings and highlight picks.
#include "PluginTestSupport.h"
#include "RecordingApi.h"
#include "RenderCoreTestSupport.h"
#include "VContext.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "math/tvk_matrix.h"
#include "base/tvk_ray.h"
#include "tvkRT_pick.h"
#include "tvkScene_manager.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace
{

// The order matters: installAll returns its paths in this order, and tests pick generic, version11
// and startsoff as paths 0, 1 and 2.
const QStringList kAllPlugins{"generic",     "version11", "startsoff", "autoload",
                              "environment", "noinfo",    "nullcreate"};
// The noinfo library exports no record, so its id is the SHA-1 of the file name libnoinfo.so.
const QString kNoInfoId = QStringLiteral("f546b185ba7a3dffcfcd79cf02b761c8f32a14f7");
// A library of another interface version has its record left unread: it is known by the
// digest of "libversion11.so" and by its path.
const QString kVersion11Id = QStringLiteral("853c22446dbc4a835ca585192481546d4257a88b");

// Gives each test a fresh VContext but no host: tests first install libraries and set stored
// states or configuration, then call makeHost, because construction creates folders and the scan
// reads those states.
class PluginHostTest : public PluginTest
{
  protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        VContext::destroyInstance();
        context = VContext::instance();
    }
    // The host was given the context pointer, so it goes first, then the context, then what the
    // base class set up.
    void TearDown() override
    {
        host.reset();
        VContext::destroyInstance();
        PluginTest::TearDown();
    }

    VPluginContext& makeHost()
    {
        host = std::make_unique<VPluginContext>(context);
        return *host;
    }
    QStringList installAll()
    {
        QStringList paths;
        for (const QString& name : kAllPlugins)
            paths.append(install(name));
        return paths;
    }
    // Needs makeHost first, as host is null until then. Gives null for an id that the host does
    // not know.
    VPlugin* plugin(const QString& id) const { return host->findPlugin(id, 0); }

    VContext* context = nullptr;
    std::unique_ptr<VPluginContext> host;
};

TEST_F(PluginHostTest, ConstructionCreatesTheFolders)
{
    makeHost();
    for (const QString& dir : {pluginFolder(), pluginFolder() + "/32", pluginFolder() + "/64"})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_EQ(host->pluginFolder64().absolutePath(), QDir(folder64()).absolutePath());
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(PluginHostTest, WithoutConfiguredFolderNothingIsCreatedOrScanned)
{
    services.config.pluginFolder.clear();
    makeHost().loadPlugins();
    EXPECT_FALSE(QFileInfo::exists(pluginFolder()));
    EXPECT_TRUE(host->allPlugins().isEmpty());
}

TEST_F(PluginHostTest, FirstScanEnablesAsTheFlagsAndVersionsSay)
{
    installAll();
    // Only the 64-bit folder is scanned: neither the plug-in folder nor "32".
    install(QStringLiteral("generic"), pluginFolder());
    install(QStringLiteral("autoload"), pluginFolder() + "/32");
    makeHost().loadPlugins();

    // Nine libraries are on disk, seven of them in the scanned folder; the two extra copies must
    // add no handle.
    ASSERT_EQ(host->allPlugins().size(), kAllPlugins.size());
    // No stored state exists, so the scan decides: version11 is off for its version, startsoff for
    // its flag and nullcreate because it yields no object. noinfo is on, under its digest.
    const QMap<QString, bool> expected{
        {"test.generic", true},     {kVersion11Id, false}, {"test.startsoff", false}, {"test.autoload", true},
        {"test.environment", true}, {kNoInfoId, true},     {"test.nullcreate", false}};
    EXPECT_EQ(services.states.enabled, expected);
    EXPECT_EQ(services.saves, 1);
    // The folder is read in the file system's order.
    QStringList warnings = services.texts("warning");
    warnings.sort();
    EXPECT_EQ(warnings, (QStringList{"Vistrel: Cannot load plugin libnullcreate.so.",
                                     "Vistrel: Version mismatch. Cannot load plugin libversion11.so."}));

    // The flag-1 plug-in is created but left off; the auto-load one is loaded at once.
    EXPECT_TRUE(plugin("test.startsoff")->hasInterface());
    EXPECT_FALSE(plugin("test.startsoff")->isEnabled());
    EXPECT_TRUE(plugin("test.autoload")->isLoaded());
    EXPECT_FALSE(plugin("test.generic")->isLoaded());
    EXPECT_FALSE(plugin(kVersion11Id)->hasInterface());
    // Loaded plug-ins have their settings stored.
    EXPECT_EQ(services.states.settings.value("test.autoload"), QByteArray("settings of test.autoload"));
    EXPECT_FALSE(services.states.settings.contains("test.generic"));
}

TEST_F(PluginHostTest, SecondScanMakesNoSecondHandle)
{
    const QStringList paths = installAll();
    makeHost().loadPlugins();
    // Pointers are compared below, so the second scan must keep the very same handles in the same
    // order.
    const QList<VPlugin*> first = host->allPlugins();
    const size_t messages = services.messages.size();
    host->loadPlugins();
    EXPECT_EQ(host->allPlugins(), first);
    EXPECT_EQ(services.messages.size(), messages);
    // The refused plug-in stays off, though the states are applied again.
    EXPECT_FALSE(plugin(kVersion11Id)->isEnabled());
    EXPECT_FALSE(plugin("test.nullcreate")->isEnabled());
    EXPECT_EQ(log(paths[0]).count(QStringLiteral("createPlugin")), 1);
}

TEST_F(PluginHostTest, PluginsKnownAsDisabledAreNeitherCheckedNorCreated)
{
    const QStringList paths = installAll();
    services.states.enabled = {{"test.generic", false}, {kVersion11Id, false}, {"test.startsoff", false}};
    makeHost().loadPlugins();
    // Only the version is asked (the id of the right version comes from the record).
    EXPECT_EQ(log(paths[0]), QStringList{"version"});
    EXPECT_EQ(log(paths[1]), QStringList{"version"});
    EXPECT_EQ(log(paths[2]), QStringList{"version"});
    // A version mismatch is not reported for a plug-in already known as off. nullcreate has no
    // stored state here, so the list is filtered by name instead of being expected empty.
    EXPECT_TRUE(services.texts("warning").filter("version11").isEmpty());
    EXPECT_FALSE(plugin("test.generic")->isEnabled());
}

TEST_F(PluginHostTest, KnownEnabledFlagOnePluginStartsEnabled)
{
    install(QStringLiteral("startsoff"));
    // The stored state outranks flag 1, which only decides for a plug-in not seen before.
    services.states.enabled = {{"test.startsoff", true}};
    makeHost().loadPlugins();
    EXPECT_TRUE(plugin("test.startsoff")->isEnabled());
    EXPECT_TRUE(services.states.enabled.value("test.startsoff"));
}

TEST_F(PluginHostTest, SwitchingOnChecksTheVersionAndCreates)
{
    const QString genericPath = install(QStringLiteral("generic"));
    const QString version11Path = install(QStringLiteral("version11"));
    services.states.enabled = {{"test.generic", false}};
    makeHost().loadPlugins();
    services.messages.clear();

    host->enablePlugin(plugin("test.generic"));
    EXPECT_TRUE(plugin("test.generic")->isEnabled());
    EXPECT_TRUE(plugin("test.generic")->hasInterface());
    // The scan asks for the version once; switching on asks again, then makes the object and
    // initializes it.
    EXPECT_EQ(log(genericPath), (QStringList{"version", "version", "createPlugin", "initialize"}));

    host->enablePlugin(plugin(kVersion11Id));
    EXPECT_FALSE(plugin(kVersion11Id)->isEnabled());
    // Switching on names the full path in the warning, where a scan gives only the file name.
    EXPECT_EQ(services.texts("warning"),
              QStringList{"Vistrel: Version mismatch. Cannot load plugin " + version11Path + "."});

    host->storeSettings();
    EXPECT_TRUE(services.states.enabled.value("test.generic"));
    EXPECT_FALSE(services.states.enabled.value(kVersion11Id));
}

// Libraries the loader refuses, and one of another version whose record would crash a reader,
// are reported and left off; the scan goes on with the next.
TEST_F(PluginHostTest, RefusedLibrariesAreReportedWithTheLoadersReason)
{
    install(QStringLiteral("unresolved"));
    install(QStringLiteral("foreign"));
    const QString genericPath = install(QStringLiteral("generic"));
    QFile shortFile(folder64() + QStringLiteral("/libshort.so"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("x");
    shortFile.close();
    makeHost().loadPlugins();

    ASSERT_EQ(host->allPlugins().size(), 4);
    QStringList warnings = services.texts("warning");
    // Scan order is up to the file system. Sorted, the texts fall as libshort, libunresolved and
    // then the version mismatch, which the indexes below rely on.
    warnings.sort();
    ASSERT_EQ(warnings.size(), 3) << warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(warnings[0].startsWith("Vistrel: Cannot load plugin libshort.so:\n"));
    EXPECT_TRUE(warnings[0].contains("file too short")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].startsWith("Vistrel: Cannot load plugin libunresolved.so:\n"));
    EXPECT_TRUE(warnings[1].contains("undefined symbol: vistrelTestPluginMissingFunction"))
        << warnings[1].toStdString();
    EXPECT_EQ(warnings[2], "Vistrel: Version mismatch. Cannot load plugin libforeign.so.");
    for (VPlugin* refused : host->allPlugins())
        if (refused->libraryPath() != genericPath) {
            EXPECT_FALSE(refused->isEnabled()) << refused->libraryPath().toStdString();
            EXPECT_FALSE(refused->hasInterface());
        }
    EXPECT_TRUE(plugin("test.generic")->isEnabled());
    // Of the library of another version only "version" was ever called.
    QStringList foreignCalls = log(folder64() + QStringLiteral("/libforeign.so"));
    // removeAll also takes the version calls out of the list, so the next check sees whatever else
    // was called; the two checks must stay in this order.
    EXPECT_GT(foreignCalls.removeAll(QStringLiteral("version")), 0);
    EXPECT_EQ(foreignCalls, QStringList{});
}

TEST_F(PluginHostTest, SwitchingOffUnloadsAtOnceExceptAutoLoad)
{
    const QString genericPath = install(QStringLiteral("generic"));
    const QString autoPath = install(QStringLiteral("autoload"));
    makeHost().loadPlugins();
    VPlugin* generic = plugin("test.generic");
    // The scan leaves generic unloaded, so instance loads it here; without that there would be
    // nothing to unload. The logs are cleared next to hold only what disablePlugin causes.
    ASSERT_NE(generic->instance(), nullptr);
    clearLog(genericPath);
    clearLog(autoPath);

    host->disablePlugin(generic);
    EXPECT_FALSE(generic->isLoaded());
    EXPECT_FALSE(generic->isEnabled());
    EXPECT_EQ(log(genericPath), QStringList{"unload"});

    VPlugin* autoPlugin = plugin("test.autoload");
    host->disablePlugin(autoPlugin);
    EXPECT_TRUE(autoPlugin->isLoaded());
    EXPECT_FALSE(autoPlugin->isEnabled());
    EXPECT_EQ(log(autoPath), QStringList{"disable"});
    // One message for two switches: generic goes off at once and gets no notice. The name carries
    // "(loaded)" because the auto-load plug-in is still loaded and answers for itself.
    EXPECT_EQ(services.texts("information"),
              QStringList{"Vistrel: Auto (loaded) will be disabled upon next start of Vistrel."});

    services.messages.clear();
    host->enablePlugin(autoPlugin);
    EXPECT_TRUE(autoPlugin->isEnabled());
    EXPECT_EQ(services.texts("information"),
              QStringList{"Vistrel: Auto (loaded) will be enabled upon next start of Vistrel."});

    host->storeSettings();
    EXPECT_FALSE(services.states.enabled.value("test.generic"));
    EXPECT_TRUE(services.states.enabled.value("test.autoload"));
}

TEST_F(PluginHostTest, StoredSettingsReachThePluginAndComeBack)
{
    const QString path = install(QStringLiteral("generic"));
    services.states.settings = {{"test.generic", "stored"}};
    makeHost().loadPlugins();
    clearLog(path);
    // The log was cleared after the scan, so it shows loading alone: the language goes out as
    // value 2 before the stored settings as value 3, and instance ends with one more initialize.
    ASSERT_NE(plugin("test.generic")->instance(), nullptr);
    EXPECT_EQ(log(path),
              (QStringList{"setup", "initialize", "setValue 2 german", "setValue 3 stored", "initialize"}));
    // Emptied so that the blob found afterwards must come from the loaded plug-in and not from the
    // earlier entry.
    services.states.settings.clear();
    host->storeSettings();
    EXPECT_EQ(services.states.settings.value("test.generic"), QByteArray("stored"));
}

TEST_F(PluginHostTest, LookupsByCapabilityTypeIdAndPath)
{
    const QStringList paths = installAll();
    makeHost().loadPlugins();
    auto ids = [](const QList<VPlugin*>& found) {
        QStringList list;
        for (VPlugin* p : found)
            list.append(p->id());
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(ids(host->pluginsWithCapability(256, true)), QStringList{"test.generic"});
    // One shared bit is enough: generic has 257, and 257 & 260 is 256, so it is found though it
    // lacks bit 4.
    EXPECT_EQ(ids(host->pluginsWithCapability(4 | 256, false)),
              (QStringList{"test.environment", "test.generic"}));
    EXPECT_EQ(ids(host->pluginsOfType(2, true)), QStringList{"test.environment"});
    // 15 is 1 | 2 | 4 | 8, so all the installed plug-ins match, including those without a readable
    // record, which count as type 1.
    EXPECT_EQ(host->pluginsOfType(15, false).size(), kAllPlugins.size());
    // Disabled plug-ins are left out when asked for enabled ones only.
    EXPECT_EQ(host->pluginsOfType(15, true).size(), 4);

    VPlugin* generic = host->findPlugin("test.generic", 0);
    ASSERT_NE(generic, nullptr);
    // The second argument picks the key: 0 for the id, 1 for the absolute path. An id looked up as
    // a path, or with the argument 2, finds nothing.
    EXPECT_EQ(host->findPlugin(QFileInfo(paths[0]).absoluteFilePath(), 1), generic);
    EXPECT_EQ(host->findPlugin("test.generic", 1), nullptr);
    EXPECT_EQ(host->findPlugin("test.generic", 2), nullptr);
    EXPECT_EQ(host->findPlugin("unknown", 0), nullptr);
}

// A render API whose pick answers one ray, with the environment turned about Y.
class PickApi : public RecordingApi
{
  public:
    // The result points at this object's own ray, so it stays valid after the call for as long as
    // the API object lives. A miss is recorded in picks and sets the ray pointer as well.
    bool pick(int x, int y, tvkRT_pick* result) override
    {
        picks.append(QPoint(x, y));
        result->ray = &ray;
        return hit;
    }
    void rotateEnvironment(double degrees)
    {
        tvkMatrix matrix;
        matrix.rotate_deg(0.0, degrees, 0.0);
        for (int i = 0; i < 16; ++i)
            environmentMatrix[i] = matrix.data()[i];
    }
    tvkRay ray;
    bool hit = true;
    QList<QPoint> picks;
};

// Follows a click from the realtime signal to the environment plug-in: a ray is picked through
// PickApi, and the direction worked out from it is read back from the library's log.
class HighlightTest : public RenderCoreTest<PluginHostTest, PickApi>
{
  protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so this one has to stop by
        // itself.
        if (HasFatalFailure())
            return;
        environmentPath = install(QStringLiteral("environment"));
        realtime = std::make_unique<VRealtimeContext>(context);
        context->setRealtime(realtime.get());
        makeHost().loadPlugins();
        ASSERT_NE(api, nullptr);
        // Direction and normal both have length 1, so no scaling enters the expected results.
        api->ray.direction = tvkVector(0.6, -0.8, 0.0);
        api->ray.N = tvkVector(0.0, 1.0, 0.0);
        clearLog(environmentPath);
    }
    void TearDown() override
    {
        host.reset();
        // The context was given a plain pointer to realtime, which the fixture owns; it is taken
        // back before the base tears down.
        context->setRealtime(nullptr);
        RenderCoreTest::TearDown();
    }

    // A click as the realtime view reports it.
    void click(RealtimeImageClickMode mode, int modifiers)
    {
        realtime->setClickMode(mode);
        VRealtimeImageClickData data{QPoint(12, 34), Qt::LeftButton, modifiers};
        emit realtime->imageClicked(mode, data);
    }
    QStringList sent() const { return log(environmentPath).filter("setValue 27"); }

    QString environmentPath;
    std::unique_ptr<VRealtimeContext> realtime;
};

TEST_F(HighlightTest, DiffuseHighlightSendsTheNormal)
{
    // The normal lies on the axis of the turn, so it stays 0 1 0 with the environment at 90
    // degrees.
    api->rotateEnvironment(90.0);
    click(ClickModeDiffuseHighlight, 0);
    EXPECT_EQ(api->picks, QList<QPoint>{QPoint(12, 34)});
    EXPECT_EQ(sent(), QStringList{"setValue 273 0 1 0"});
}

// The reflection is D - 2(D.N)N: D.N is -0.8, so 1.6 is added to y, which goes from -0.8 to 0.8.
// The turn then moves the 0.6 from x to z and leaves y alone, giving 0 0.8 0.6.
TEST_F(HighlightTest, HighlightSendsTheReflectionInTheEnvironmentsFrame)
{
    // D = (0.6, -0.8, 0) off the normal (0, 1, 0) reflects to (0.6, 0.8, 0).
    click(ClickModeHighlight, 0);
    // Environment turned by 90 degrees: the reflection turned by -90 degrees about Y, which
    // takes +X to +Z; with Ctrl the other key.
    api->rotateEnvironment(90.0);
    click(ClickModeHighlight, 0x04000000);
    EXPECT_EQ(sent(), (QStringList{"setValue 273 0.6 0.8 0", "setValue 272 0 0.8 0.6"}));
}

TEST_F(HighlightTest, OtherModesMissesAndDisabledPluginsSendNothing)
{
    click(ClickModeNone, 0);
    EXPECT_TRUE(api->picks.isEmpty());
    // A miss is still a pick, so the count rises to 1 while nothing is sent.
    api->hit = false;
    click(ClickModeHighlight, 0);
    EXPECT_EQ(api->picks.size(), 1);
    // Hits again, so the disabled plug-in is the only reason left for silence.
    api->hit = true;
    host->disablePlugin(plugin("test.environment"));
    click(ClickModeHighlight, 0);
    EXPECT_EQ(sent(), QStringList{});
}

} // namespace
