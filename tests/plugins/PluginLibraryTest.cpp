// The plug-in handle over the test plug-in libraries: resolution, ids, display texts and the
// life cycle of the interface object.
#include "PluginTestSupport.h"
#include "VHDRPluginInterface.h"
#include "VPlugin.h"
#include "VPluginEvent.h"
#include "VPluginInterface.h"
#include "VPluginStore.h"

#include <QFile>
#include <QMap>

namespace
{

// An in-memory store. An id without an entry yields an empty blob, which counts as nothing stored,
// so no settings are sent for it.
class MapStore : public VPluginStore
{
  public:
    QString language() const override { return QStringLiteral("french"); }
    QByteArray storedSettings(const QString& pluginId) const override { return blobs.value(pluginId); }
    QMap<QString, QByteArray> blobs;
};

class PluginLibraryTest : public PluginTest
{
  protected:
    // Handles are given a pointer to this store; they are locals of the tests, so they end before
    // this member does.
    MapStore store;
};

// Libraries that cannot give exports leave a handle with nothing behind it.
TEST_F(PluginLibraryTest, UnusableFilesGiveAHandleWithoutExports)
{
    QFile text(scratch.filePath(QStringLiteral("libtext.so")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();
    QFile notes(scratch.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // A missing file, a text file named like a library and an empty file must all give the same
    // fallbacks: version -1, the path as name and type 1.
    const QStringList paths{scratch.filePath(QStringLiteral("missing.so")), text.fileName(),
                            notes.fileName()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        VPlugin plugin(path, &store);
        EXPECT_EQ(plugin.version(), -1);
        EXPECT_EQ(plugin.name(), path);
        EXPECT_EQ(plugin.description(), QString());
        EXPECT_EQ(plugin.type(), 1);
        plugin.create();
        EXPECT_EQ(plugin.instance(), nullptr);
        EXPECT_FALSE(plugin.isLoaded());
        // Switched off first so that the enable that follows has a flag to change.
        plugin.disable();
        plugin.enable(); // only the flag
        EXPECT_TRUE(plugin.isEnabled());
    }
}

// Every symbol is bound when the library loads: one the loader refuses gives its reason and
// nothing of it is ever called.
TEST_F(PluginLibraryTest, LibrariesTheLoaderRefusesKeepItsReason)
{
    QFile shortFile(scratch.filePath(QStringLiteral("libshort.so")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("x");
    shortFile.close();
    // The loader's text also names the file, so only the reason is matched.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {install(QStringLiteral("unresolved")), "undefined symbol: vistrelTestPluginMissingFunction"},
        {shortFile.fileName(), "file too short"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        VPlugin plugin(c.path, &store);
        EXPECT_EQ(plugin.version(), -1);
        EXPECT_TRUE(plugin.loadFailure().contains(QLatin1String(c.reason)))
            << plugin.loadFailure().toStdString();
        plugin.create();
        EXPECT_FALSE(plugin.hasInterface());
        EXPECT_EQ(plugin.instance(), nullptr);
    }
    // The counterpart: a library that loads leaves the failure text empty.
    VPlugin loaded(install(QStringLiteral("generic")), &store);
    EXPECT_EQ(loaded.loadFailure(), QString());
}

// A library answering another version may hand out a record of another layout: it is not
// read, and nothing else of the library is called.
TEST_F(PluginLibraryTest, AnotherVersionsRecordIsNeverReadNorItsObjectMade)
{
    const QString path = install(QStringLiteral("foreign"));
    VPlugin plugin(path, &store);
    EXPECT_EQ(plugin.version(), 13);
    // With the record unread, the id falls back to the file-name digest.
    EXPECT_EQ(plugin.id(), plugin.pluginId());
    EXPECT_EQ(plugin.name(), path);
    EXPECT_EQ(plugin.description(), QString());
    EXPECT_EQ(plugin.type(), 1);
    EXPECT_EQ(plugin.flags(), 0u);
    plugin.create();
    EXPECT_FALSE(plugin.hasInterface());
    // create stops at version 13: the log has version calls and no createPlugin.
    EXPECT_EQ(log(path), (QStringList{"version", "version"}));
}

TEST_F(PluginLibraryTest, FallbackIdIsTheSha1OfTheFileName)
{
    // SHA-1 of "foo.so", worked out apart from the program.
    const QString fooDigest = QStringLiteral("a55ff34546a13f83af988e40a760750bd5a64245");
    // Only the last path component counts, and both slash and backslash end a folder name, so the
    // two paths give the same digest.
    EXPECT_EQ(VPlugin(QStringLiteral("plugins/64/foo.so")).pluginId(), fooDigest);
    EXPECT_EQ(VPlugin(QStringLiteral("C:\\plugins\\64\\foo.so")).pluginId(), fooDigest);
    // There is no library behind this path, so id has no record to read and equals pluginId.
    EXPECT_EQ(VPlugin(QStringLiteral("plugins/64/foo.so")).id(), fooDigest);

    // A library without "info" is known by its path and the digest of "libnoinfo.so".
    const QString path = install(QStringLiteral("noinfo"));
    VPlugin plugin(path, &store);
    // A missing record does not spoil the version, which the library answers separately.
    EXPECT_EQ(plugin.version(), 12);
    EXPECT_EQ(plugin.id(), QStringLiteral("f546b185ba7a3dffcfcd79cf02b761c8f32a14f7"));
    EXPECT_EQ(plugin.name(), path);
    EXPECT_EQ(plugin.capabilitiesText(), QStringLiteral("None specified"));
}

TEST_F(PluginLibraryTest, InfoRecordDescribesThePluginBeforeItLoads)
{
    // create is never called here: these texts come from the library's record, not from an
    // interface object.
    VPlugin plugin(install(QStringLiteral("generic")), &store);
    EXPECT_EQ(plugin.id(), QStringLiteral("test.generic"));
    EXPECT_EQ(plugin.name(), QStringLiteral("Generic"));
    EXPECT_EQ(plugin.description(), QStringLiteral("info description"));
    EXPECT_EQ(plugin.capabilities(), 257u);
    // Bits 1 and 256, joined without a trailing comma.
    EXPECT_EQ(plugin.capabilitiesText(),
              QStringLiteral("Provides settings dialog, Performs action on post package save"));
    EXPECT_EQ(plugin.typeName(), QStringLiteral("Generic Plugin"));
}

TEST_F(PluginLibraryTest, TypeTexts)
{
    // Types are single bits. 16 is no known type and 3 is two bits at once, so both give an empty
    // text rather than a joined one.
    const struct {
        int type;
        const char* text;
    } cases[] = {{1, "Generic Plugin"},
                 {2, "Environment Plugin"},
                 {4, "Data Integration Plugin"},
                 {8, "Camera Input Device Plugin"},
                 {16, ""},
                 {3, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VPlugin::typeName(c.type), QString::fromLatin1(c.text)) << c.type;
}

TEST_F(PluginLibraryTest, LoadOnFirstUseSendsLanguageAndOnlyAStoredBlob)
{
    const QString path = install(QStringLiteral("generic"));
    VPlugin plugin(path, &store);
    plugin.create();
    // create makes the object and stops there; loading waits for instance below.
    EXPECT_EQ(log(path), (QStringList{"version", "createPlugin"}));
    EXPECT_FALSE(plugin.isLoaded());
    // Not loaded: no settings are asked for.
    EXPECT_TRUE(plugin.settingsBlob().isEmpty());

    VPluginInterface* loaded = plugin.instance();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(plugin.isLoaded());
    // The log goes on from the two calls above: loading runs setup and initialize and sends the
    // language as value 2. No value 3 appears because the store is empty. The last initialize
    // comes from instance, as load alone does not end with one.
    EXPECT_EQ(log(path), (QStringList{"version", "createPlugin", "setup", "initialize", "setValue 2 french",
                                      "initialize"}));
    // Once loaded, the interface answers.
    EXPECT_EQ(plugin.name(), QStringLiteral("Generic (loaded)"));
    EXPECT_EQ(plugin.description(), QStringLiteral("interface description"));
    EXPECT_EQ(plugin.settingsBlob(), QByteArray("settings of test.generic"));

    // A second use loads nothing again.
    clearLog(path);
    EXPECT_EQ(plugin.instance(), loaded);
    EXPECT_EQ(log(path), QStringList{});

    // A cell the plug-in leaves alone reads null.
    EXPECT_EQ(loaded->askObject<void>(VPluginInterface::GetCameraProxy), nullptr);

    plugin.unload();
    // getValue 8 was logged by askObject above; unload itself adds only its own call.
    EXPECT_EQ(log(path), (QStringList{"getValue 8", "unload"}));
    EXPECT_FALSE(plugin.isLoaded());
    EXPECT_EQ(plugin.interfaceObject(), nullptr);
    // With the object gone, the name comes from the record again, without "(loaded)".
    EXPECT_EQ(plugin.name(), QStringLiteral("Generic"));
}

TEST_F(PluginLibraryTest, StoredBlobFollowsTheLanguage)
{
    store.blobs[QStringLiteral("test.generic")] = "stored blob";
    const QString path = install(QStringLiteral("generic"));
    VPlugin plugin(path, &store);
    plugin.create();
    // load is called directly, so the log ends with the blob and lacks the further initialize that
    // instance adds.
    plugin.load();
    EXPECT_EQ(log(path), (QStringList{"version", "createPlugin", "setup", "initialize", "setValue 2 french",
                                      "setValue 3 stored blob"}));
    EXPECT_EQ(plugin.settingsBlob(), QByteArray("stored blob"));

    clearLog(path);
    plugin.reload();
    // The object is made anew, so language and blob have to be sent again; the version is not
    // asked a second time.
    EXPECT_EQ(log(path), (QStringList{"unload", "createPlugin", "setup", "initialize", "setValue 2 french",
                                      "setValue 3 stored blob"}));
}

TEST_F(PluginLibraryTest, AutoLoadPluginLoadsInCreateAndNeverThroughInstance)
{
    const QString path = install(QStringLiteral("autoload"));
    // Set before create, because an auto-load plug-in goes through loading there and would
    // otherwise report itself loaded.
    setReady(path, false);
    VPlugin plugin(path, &store);
    plugin.create();
    EXPECT_EQ(log(path),
              (QStringList{"version", "createPlugin", "setup", "initialize", "setValue 2 french"}));
    EXPECT_FALSE(plugin.isLoaded());

    clearLog(path);
    // The object is handed out although it is not ready, and the empty log shows that instance
    // makes no further try at loading.
    EXPECT_NE(plugin.instance(), nullptr);
    EXPECT_EQ(log(path), QStringList{});
    EXPECT_FALSE(plugin.isLoaded());
}

// enable and disable reach the interface of auto-load plug-ins only; enable only once the
// plug-in reports itself ready.
TEST_F(PluginLibraryTest, EnableAndDisableReachAutoLoadPluginsOnly)
{
    const QString autoPath = install(QStringLiteral("autoload"));
    const QString genericPath = install(QStringLiteral("generic"));
    VPlugin autoPlugin(autoPath, &store);
    VPlugin generic(genericPath, &store);
    autoPlugin.create();
    generic.create();
    clearLog(autoPath);
    clearLog(genericPath);

    autoPlugin.disable();
    generic.disable();
    EXPECT_FALSE(autoPlugin.isEnabled());
    autoPlugin.enable();
    generic.enable();
    EXPECT_TRUE(autoPlugin.isEnabled());
    // The auto-load plug-in gets disable, then initialize, and enable follows because it is ready.
    // For generic, disable logs nothing and enable logs only initialize.
    EXPECT_EQ(log(autoPath), (QStringList{"disable", "initialize", "enable"}));
    EXPECT_EQ(log(genericPath), QStringList{"initialize"});

    setReady(autoPath, false);
    clearLog(autoPath);
    autoPlugin.enable();
    // Not ready: initialize is asked, and enable is held back.
    EXPECT_EQ(log(autoPath), QStringList{"initialize"});
}

TEST_F(PluginLibraryTest, WindowStateFollowsOpenCloseAndThePluginsOwnClose)
{
    // Flag 8: the plug-in's own windowClosed() clears the state.
    const QString genericPath = install(QStringLiteral("generic"));
    VPlugin plugin(genericPath, &store);
    plugin.openWindow(); // no interface yet: nothing
    EXPECT_FALSE(plugin.isWindowOpen());
    plugin.create();
    plugin.openWindow();
    EXPECT_TRUE(plugin.isWindowOpen());
    plugin.closeWindow();
    EXPECT_FALSE(plugin.isWindowOpen());
    plugin.openWindow();
    // Closes the window from the library's side, without closeWindow, so the handle can learn of
    // it only from the plug-in.
    closeWindowByUser(genericPath);
    EXPECT_FALSE(plugin.isWindowOpen());

    // Without flag 8 nothing listens.
    const QString environmentPath = install(QStringLiteral("environment"));
    VPlugin environment(environmentPath, &store);
    environment.create();
    environment.openWindow();
    closeWindowByUser(environmentPath);
    EXPECT_TRUE(environment.isWindowOpen());
}

// Interfaces made in a plug-in library are the program's classes: casts and events reach them.
TEST_F(PluginLibraryTest, InterfacesCrossTheLibraryBoundary)
{
    const QString environmentPath = install(QStringLiteral("environment"));
    VPlugin environment(environmentPath, &store);
    VPlugin generic(install(QStringLiteral("generic")), &store);
    environment.create();
    generic.create();
    // qobject_cast compares meta-objects by address, so it works only if the library uses the
    // program's own VHDRPluginInterface class rather than a copy of it.
    auto* hdr = qobject_cast<VHDRPluginInterface*>(environment.instance());
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(qobject_cast<VHDRPluginInterface*>(generic.instance()), nullptr);
    EXPECT_EQ(environment.type(), 2);

    QString data;
    EXPECT_TRUE(hdr->pluginData(&data));
    EXPECT_EQ(data, QStringLiteral("environment data"));
    QString received;
    // With no receiver object the lambda runs directly inside emit, so received is set before the
    // check after it reads the value.
    QObject::connect(hdr, qOverload<QString, bool>(&VHDRPluginInterface::onFileUpdate),
                     [&](const QString& file, bool) { received = file; });
    emit hdr->onFileUpdate(QStringLiteral("studio.hdr"));
    EXPECT_EQ(received, QStringLiteral("studio.hdr"));

    clearLog(environmentPath);
    QString scene = QStringLiteral("/scenes/a.bip");
    // The event is given the address of scene, which has to live until handleEvent returns.
    VPluginEvent event(VPluginEvent::SceneSaved, &scene);
    hdr->handleEvent(&event);
    hdr->commit();
    EXPECT_EQ(log(environmentPath), (QStringList{"handleEvent 1", "commit"}));
}

TEST_F(PluginLibraryTest, NullCreateLeavesNoInterface)
{
    const QString path = install(QStringLiteral("nullcreate"));
    VPlugin plugin(path, &store);
    // The version is right, so create gets as far as asking for an object and receives none; the
    // record still gives the id.
    EXPECT_EQ(plugin.version(), 12);
    plugin.create();
    EXPECT_FALSE(plugin.hasInterface());
    EXPECT_EQ(plugin.instance(), nullptr);
    EXPECT_EQ(plugin.id(), QStringLiteral("test.nullcreate"));
}

} // namespace
