/*
 * Carries one plug-in library from file to running object. The constructor opens the library and
 * looks up its three exports; if that fails, the function pointers stay null and create() makes
 * nothing. create() obtains the interface object, and load() sets it up and passes it the language
 * and settings from the store. The cached version number gates both the information record and
 * object creation. After that, pluginInterface, loaded and pluginFlags decide which calls are
 * forwarded to the object.
 */
#include "VPlugin.h"

#include "VPluginInterface.h"
#include "VPluginStore.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <array>
#include <utility>

namespace
{

// The order here is the order of the texts in capabilitiesText(). A new capability needs an entry
// here and a case in capabilityName(), or it is not shown properly.
constexpr std::array<uint32_t, 9> kCapabilityBits = {
    PluginCapabilitySettingsDialog,  PluginCapabilityEditHdrImage,    PluginCapabilityAddHighlight,
    PluginCapabilityProgramMenuItem, PluginCapabilityLibraryMenuItem, PluginCapabilityCameraProxy,
    PluginCapabilityUriImport,       PluginCapabilityPostSceneSave,   PluginCapabilityPostPackageSave,
};

} // namespace

VPlugin::VPlugin(const QString& libraryPath, VPluginStore* settingsStore)
    : path(libraryPath), store(settingsStore)
{
    resolve();
}

VPlugin::~VPlugin()
{
    // The object's code lives in the library, which stays mapped: QLibrary's destructor does
    // not unload it.
    delete pluginInterface;
    delete library;
}

void VPlugin::resolve()
{
    // Cleared before the checks, so each early return below leaves no callable export behind.
    versionFunction = nullptr;
    infoFunction = nullptr;
    createFunction = nullptr;
    if (!QFile::exists(path)) {
        qDebug() << "Plugin File not found " << path;
        failure = QStringLiteral("file not found");
        return;
    }
    if (!QLibrary::isLibrary(path)) {
        qDebug() << "Plugin File not a dynamic library " << path;
        failure = QStringLiteral("not a dynamic library");
        return;
    }
    library = new QLibrary(path);
    // Every symbol is bound now: a library that needs a function nobody provides is refused
    // here with the loader's reason, instead of ending the program at its first call.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        failure = library->errorString();
        qDebug().noquote() << "Failed to load " + path + ", error: " + failure;
        return;
    }
    // A missing "version" export is only logged: failure stays empty because the library did load,
    // while pluginVersion stays -1 and so keeps create() from using it.
    versionFunction = reinterpret_cast<VPluginVersionFunction>(library->resolve("version"));
    if (!versionFunction)
        qDebug().noquote() << "Failed to resolve " + path + ", error: " + library->errorString();
    createFunction = reinterpret_cast<VPluginCreateFunction>(library->resolve("createPlugin"));
    infoFunction = reinterpret_cast<VPluginInfoFunction>(library->resolve("info"));
    version(); // asked first, before anything else of the library is used
    // Makes type, flags and capabilities available before any object exists; create() later
    // replaces them with the object's own answers.
    if (const VPluginInfo* info = infoRecord())
        readInfo(*info);
}

const VPluginInfo* VPlugin::infoRecord()
{
    // The record's layout is this interface version's: a library that answers another
    // version may hand out anything there, so nothing of it is read.
    if (!infoFunction || pluginVersion != kPluginInterfaceVersion)
        return nullptr;
    return infoFunction();
}

void VPlugin::readInfo(const VPluginInfo& info)
{
    pluginFlags = info.flags;
    pluginCapabilities = info.capabilities;
    pluginType = info.type;
}

int VPlugin::version()
{
    // Refreshes the cached number that infoRecord() and create() compare. Without the export the
    // cached value is returned unchanged.
    if (versionFunction)
        pluginVersion = versionFunction();
    return pluginVersion;
}

// Asks the best source at hand: the loaded object, then the information record, then a hash of the
// file name. load() looks up the stored settings under this id.
QString VPlugin::id()
{
    if (loaded)
        return pluginInterface->id();
    if (const VPluginInfo* info = infoRecord())
        return info->id;
    return pluginId();
}

QString VPlugin::name()
{
    if (loaded)
        return pluginInterface->name();
    if (const VPluginInfo* info = infoRecord())
        return info->name;
    // Without an object or a record, the library path serves as the display name.
    return path;
}

QString VPlugin::description()
{
    if (loaded)
        return pluginInterface->description();
    if (const VPluginInfo* info = infoRecord())
        return info->description;
    return QString();
}

void VPlugin::create()
{
    if (!createFunction || pluginVersion != kPluginInterfaceVersion) {
        loaded = false;
        return;
    }
    VPluginInterface* made = createFunction();
    if (!made) {
        loaded = false;
        return;
    }
    // An object left from an earlier create is unloaded and deleted, not leaked.
    unload();
    // Assigned only after unload(), which deletes whatever pluginInterface points to; in the
    // reverse order the new object would be destroyed.
    pluginInterface = made;
    pluginType = pluginInterface->type();
    pluginCapabilities = pluginInterface->capabilities();
    pluginFlags = pluginInterface->flags();
    // Each object is connected once, here, and Qt drops the connection when the object is deleted,
    // so repeated create() calls do not pile up connections.
    if (pluginFlags & PluginFlagHasWindow)
        connect(pluginInterface, &VPluginInterface::windowClosed, this, &VPlugin::onPluginClosed);
    // Relies on the flags just read from the object, not on those of the information record.
    if (pluginFlags & PluginFlagAutoLoad) {
        qDebug() << "Auto loading plugin";
        load();
    }
}

void VPlugin::reload()
{
    unload();
    create();
    // Does nothing for an auto-load plug-in that create() has already loaded, since load() returns
    // early when loaded is set.
    load();
}

void VPlugin::load()
{
    if (loaded || !pluginInterface)
        return;
    // setup() comes before initialize(), whose answer becomes the loaded state. Language and
    // settings follow whatever that answer is.
    pluginInterface->setup();
    loaded = pluginInterface->initialize();
    QString language = store ? store->language() : QString();
    pluginInterface->setValue(VPluginInterface::SetLanguage, &language);
    // Looked up after loaded is set, so a ready plug-in is asked for its own id. An empty blob is
    // not passed on, which leaves the plug-in with its defaults.
    QByteArray settings = store ? store->storedSettings(id()) : QByteArray();
    if (!settings.isEmpty())
        pluginInterface->setValue(VPluginInterface::SetSettings, &settings);
}

void VPlugin::unload()
{
    if (!pluginInterface)
        return;
    pluginInterface->unload();
    // The member is already null when the object's destructor runs. Type, flags and capabilities
    // keep their last values, so isAutoLoad() and the display texts still answer after unloading.
    delete std::exchange(pluginInterface, nullptr);
    loaded = false;
}

VPluginInterface* VPlugin::instance()
{
    if (!pluginInterface)
        return nullptr;
    // An auto-load plug-in had its load() in create(), so it is returned as it is, even when it
    // reported not being ready.
    if (loaded || (pluginFlags & PluginFlagAutoLoad))
        return pluginInterface;
    qDebug() << "Loading plugin";
    load();
    // Asks for readiness again after load(), and this second answer is the one kept. The pointer
    // is returned either way, so callers that need a ready plug-in must check isLoaded().
    loaded = pluginInterface->initialize();
    return pluginInterface;
}

void VPlugin::enable()
{
    // initialize() is asked of any existing object, but enable() reaches only auto-load plug-ins
    // that answer true. The enabled mark is set regardless, even with no object.
    if (pluginInterface && pluginInterface->initialize() && (pluginFlags & PluginFlagAutoLoad))
        pluginInterface->enable();
    enabled = true;
}

void VPlugin::disable()
{
    if (pluginInterface && (pluginFlags & PluginFlagAutoLoad))
        pluginInterface->disable();
    enabled = false;
}

void VPlugin::openWindow()
{
    if (!pluginInterface)
        return;
    pluginInterface->openWindow();
    windowOpen = true;
}

void VPlugin::closeWindow()
{
    if (!pluginInterface)
        return;
    pluginInterface->closeWindow();
    windowOpen = false;
}

// Receives the plug-in's windowClosed() signal, so windowOpen also follows a window the user
// closes.
void VPlugin::onPluginClosed()
{
    windowOpen = false;
}

QByteArray VPlugin::settingsBlob()
{
    QByteArray blob;
    if (pluginInterface && loaded)
        pluginInterface->getValue(VPluginInterface::GetSettings, &blob);
    return blob;
}

QString VPlugin::pluginId() const
{
    QString file = path;
    // Backslashes become slashes so that QFileInfo finds the file name in a Windows-style path on
    // every platform, and the id does not depend on the separator.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(file);
    // baseName() ends at the first dot and completeSuffix() starts after it, so "a.b.so" is
    // rebuilt from "a" and "b.so". The directory does not enter the hash, so moving the library
    // keeps its id.
    const QString name = info.baseName() + QLatin1Char('.') + info.completeSuffix();
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString VPlugin::typeName() const
{
    return typeName(pluginType);
}

QString VPlugin::typeName(int32_t type)
{
    switch (type) {
    case PluginTypeGeneric:
        return tr("Generic Plugin");
    case PluginTypeEnvironment:
        return tr("Environment Plugin");
    case PluginTypeDataIntegration:
        return tr("Data Integration Plugin");
    case PluginTypeCameraInputDevice:
        return tr("Camera Input Device Plugin");
    default:
        return QString();
    }
}

QString VPlugin::capabilityName(uint32_t capability)
{
    switch (capability) {
    case PluginCapabilitySettingsDialog:
        return tr("Provides settings dialog");
    case PluginCapabilityEditHdrImage:
        return tr("Edit HDR image");
    case PluginCapabilityAddHighlight:
        return tr("Add highlight");
    case PluginCapabilityProgramMenuItem:
        return tr("Adds menu item to program menu");
    case PluginCapabilityLibraryMenuItem:
        return tr("Adds menu item to context menus of items in the Rendering tab in the Library window");
    case PluginCapabilityCameraProxy:
        return tr("Provides a proxy for camera manipulation");
    case PluginCapabilityUriImport:
        return tr("Import model through URI");
    case PluginCapabilityPostSceneSave:
        return tr("Performs action on post scene save");
    case PluginCapabilityPostPackageSave:
        return tr("Performs action on post package save");
    default:
        return QString();
    }
}

QString VPlugin::capabilitiesText() const
{
    QStringList names;
    // Capabilities 9 (1 + 8) give the settings dialog text, then the program menu text. Bits
    // missing from the table are ignored, so 512 alone gives "None specified".
    for (uint32_t bit : kCapabilityBits) {
        if (pluginCapabilities & bit)
            names.append(capabilityName(bit));
    }
    return names.isEmpty() ? tr("None specified") : names.join(QStringLiteral(", "));
}
