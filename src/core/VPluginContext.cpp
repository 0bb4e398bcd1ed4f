/*
 * Carries plug-in handles from discovery to shutdown, with the stored plug-in states as the memory
 * between runs. A scan turns library files into handles and decides which plug-ins are created;
 * the stored states are then applied to the handles and the result is written back. Handles that
 * fail the version or interface check stay in the list but join the refused set, which outranks a
 * stored enabled state. Picks in the realtime view end as setValue calls on enabled environment
 * plug-ins.
 */
#include "VPluginContext.h"

#include "VContext.h"
#include "VContextServices.h"
#include "VPlugin.h"
#include "VPluginInterface.h"
#include "VRenderContext.h"
#include "math/tvk_matrix.h"
#include "base/tvk_ray.h"
#include "tvkRT_api.h"
#include "tvkRT_pick.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>

namespace
{

const QString kBoxTitle = QStringLiteral("Vistrel");
constexpr int kCtrlModifier = 0x04000000;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The result picks the folder loadPlugins scans: 8-byte pointers give 64 and so folder64. A result
// of 0 matches neither folder, and nothing is scanned.
int buildPointerWidth()
{
    if constexpr (sizeof(void*) == 8)
        return 64;
    else if constexpr (sizeof(void*) == 4)
        return 32;
    else
        return 0;
}

} // namespace

// Without a configured folder the QDir members keep their default, the current directory, so
// noFolder must be tested before scanning them. A null owner only leaves the click signal
// unconnected.
VPluginContext::VPluginContext(VContext* owner) : context(owner), pointerWidth(buildPointerWidth())
{
    const QString configured = VContextServices::current().configuration().pluginFolder;
    noFolder = configured.isEmpty();
    if (!noFolder) {
        folder = QDir(configured);
        folder32 = QDir(folder.absolutePath() + QStringLiteral("/32"));
        folder64 = QDir(folder.absolutePath() + QStringLiteral("/64"));
        createFolders();
    }
    if (context && context->realtime())
        connect(context->realtime(), &VRealtimeContext::imageClicked, this,
                &VPluginContext::pick_highlight_point);
}

VPluginContext::~VPluginContext()
{
    // Must come before the unloading, because storeSettings asks only loaded plug-ins for their
    // settings.
    storeSettings();
    for (VPlugin* plugin : plugins) {
        if (plugin->isLoaded())
            plugin->unload();
    }
    qDeleteAll(plugins);
}

void VPluginContext::createFolders()
{
    // The entries refer to the members themselves. A failure is logged and start-up goes on;
    // scanning an absent folder simply finds no files.
    const struct {
        const QDir& dir;
        const char* failure;
    } folders[] = {{folder, "Could not create plugin directory!"},
                   {folder32, "Could not create plugin-32 directory!"},
                   {folder64, "Could not create plugin-64 directory!"}};
    for (const auto& entry : folders) {
        if (!entry.dir.exists() && !QDir().mkpath(entry.dir.absolutePath()))
            qCritical("%s", entry.failure);
    }
}

void VPluginContext::loadPlugins()
{
    if (!noFolder) {
        if (pointerWidth == 64)
            scanFolder(folder64);
        else if (pointerWidth == 32)
            scanFolder(folder32);
    }
    applyEnabledStates();
    storeSettings();
}

void VPluginContext::scanFolder(const QDir& scanned)
{
    VContextServices& services = VContextServices::current();
    const QStringList filters{QStringLiteral("*.dll"), QStringLiteral("*.dylib"), QStringLiteral("*.so")};
    const QFileInfoList files = scanned.entryInfoList(filters, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        // Keeps a repeated loadPlugins call from giving one library path two handles.
        if (findPlugin(path, 1))
            continue;
        auto* plugin = new VPlugin(path, this);
        // Appended before the checks, so disabled and refused libraries are listed too and can be
        // switched on later.
        plugins.append(plugin);
        const QString id = plugin->id();
        // Read afresh for each file, because a file accepted earlier in the loop has stored a
        // changed copy.
        VPluginStates states = services.pluginStates();
        // A stored false ends here, before the version check and create(), so a switched-off
        // plug-in raises no warning. An id with no entry counts as new and goes on.
        if (states.enabled.contains(id) && !states.enabled.value(id)) {
            plugin->disable();
            continue;
        }
        if (plugin->version() != kPluginInterfaceVersion) {
            reportVersionMismatch(plugin, file.fileName());
            continue;
        }
        plugin->create();
        if (!plugin->hasInterface()) {
            reportNoInterface(plugin, file.fileName());
            continue;
        }
        // The flag matters only while the id has no stored state; a stored true overrides it.
        if (!states.enabled.contains(id) && (plugin->flags() & PluginFlagStartsDisabled)) {
            plugin->disable();
            continue;
        }
        qDebug() << "loaded plugin:" << path;
        states.enabled[id] = true;
        services.storePluginStates(states);
        plugin->enable();
    }
    services.saveConfiguration();
}

void VPluginContext::reportVersionMismatch(VPlugin* plugin, const QString& shownName)
{
    // A library the loader refused has no version to compare: the user sees the loader's reason.
    const QString failure = plugin->loadFailure();
    if (!failure.isEmpty()) {
        qDebug().noquote() << "Cannot load plugin" << shownName << ":" << failure;
        VContextServices::current().warning(kBoxTitle,
                                            tr("Cannot load plugin %1:\n%2").arg(shownName, failure));
    } else {
        qDebug() << "Version mismatch: " << plugin->version() << ", " << kPluginInterfaceVersion << "for"
                 << shownName;
        VContextServices::current().warning(kBoxTitle,
                                            tr("Version mismatch. Cannot load plugin %1.").arg(shownName));
    }
    plugin->disable();
    // Remembered so that applyEnabledStates, which runs right after the scan, does not enable the
    // handle from its stored state.
    refused.insert(plugin);
}

// A library of the right version whose "createPlugin" is missing or makes no object would
// otherwise stay enabled with nothing behind it; it is reported and switched off instead.
void VPluginContext::reportNoInterface(VPlugin* plugin, const QString& shownName)
{
    qDebug() << "No plugin object from" << shownName;
    VContextServices::current().warning(kBoxTitle, tr("Cannot load plugin %1.").arg(shownName));
    plugin->disable();
    refused.insert(plugin);
}

void VPluginContext::applyEnabledStates()
{
    // Stored ids without a handle are skipped, and handles without a stored id keep the state the
    // scan gave them.
    const VPluginStates states = VContextServices::current().pluginStates();
    for (auto it = states.enabled.cbegin(); it != states.enabled.cend(); ++it) {
        VPlugin* plugin = findPlugin(it.key(), 0);
        if (!plugin)
            continue;
        if (it.value() && !refused.contains(plugin))
            plugin->enable();
        else
            plugin->disable();
    }
}

void VPluginContext::storeSettings()
{
    VContextServices& services = VContextServices::current();
    // Starting from the stored states keeps the entries of plug-ins that have no handle here, and
    // the last stored settings of those not loaded.
    VPluginStates states = services.pluginStates();
    for (VPlugin* plugin : plugins) {
        const QString id = plugin->id();
        states.enabled[id] = plugin->isEnabled();
        if (plugin->isLoaded())
            states.settings[id] = plugin->settingsBlob();
    }
    services.storePluginStates(states);
}

QList<VPlugin*> VPluginContext::pluginsWithCapability(uint32_t capabilityMask, bool enabledOnly) const
{
    QList<VPlugin*> found;
    for (VPlugin* plugin : plugins) {
        // One shared bit is enough: mask 6 accepts capabilities 4, since 6 & 4 is 4. A mask of 0
        // finds nothing.
        if ((plugin->capabilities() & capabilityMask) && (!enabledOnly || plugin->isEnabled()))
            found.append(plugin);
    }
    return found;
}

QList<VPlugin*> VPluginContext::pluginsOfType(int32_t typeMask, bool enabledOnly) const
{
    QList<VPlugin*> found;
    for (VPlugin* plugin : plugins) {
        if ((plugin->type() & typeMask) && (!enabledOnly || plugin->isEnabled()))
            found.append(plugin);
    }
    return found;
}

VPlugin* VPluginContext::findPlugin(const QString& key, int mode) const
{
    for (VPlugin* plugin : plugins) {
        // Any other mode matches nothing and gives null.
        if ((mode == 0 && plugin->id() == key) || (mode == 1 && plugin->libraryPath() == key))
            return plugin;
    }
    return nullptr;
}

void VPluginContext::enablePlugin(VPlugin* plugin)
{
    if (!plugin)
        return;
    if (plugin->version() != kPluginInterfaceVersion) {
        reportVersionMismatch(plugin, plugin->name());
        return;
    }
    // An autoloaded plug-in only has its state changed here; create() is left to the scan at the
    // next start. Others are created now and must deliver an interface before they are enabled.
    if (plugin->isAutoLoad()) {
        qDebug() << "Enabling autoloaded plugin " << plugin->name();
        VContextServices::current().information(
            kBoxTitle, tr("%1 will be enabled upon next start of Vistrel.").arg(plugin->name()));
    } else {
        plugin->create();
        if (!plugin->hasInterface()) {
            reportNoInterface(plugin, plugin->name());
            return;
        }
        qDebug() << "enabled plugin:" << plugin->libraryPath();
    }
    // Lets a later applyEnabledStates follow the stored state again.
    refused.remove(plugin);
    plugin->enable();
}

void VPluginContext::disablePlugin(VPlugin* plugin)
{
    if (!plugin)
        return;
    // An autoloaded plug-in is not unloaded here, only marked disabled; any other is unloaded at
    // once if it is loaded.
    if (plugin->isAutoLoad()) {
        qDebug() << "Disabling autoloaded plugin " << plugin->name();
        VContextServices::current().information(
            kBoxTitle, tr("%1 will be disabled upon next start of Vistrel.").arg(plugin->name()));
    } else if (plugin->isLoaded()) {
        plugin->unload();
    }
    plugin->disable();
}

QString VPluginContext::language() const
{
    return VContextServices::current().configuration().language;
}

QByteArray VPluginContext::storedSettings(const QString& pluginId) const
{
    return VContextServices::current().pluginStates().settings.value(pluginId);
}

void VPluginContext::pick_highlight_point(RealtimeImageClickMode mode, VRealtimeImageClickData& data)
{
    if (mode != ClickModeHighlight && mode != ClickModeDiffuseHighlight)
        return;
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkRT_pick pick;
    if (!api || !api->pick(data.position.x(), data.position.y(), &pick) || !pick.ray)
        return;
    const tvkVector direction(float(pick.ray->direction.x), float(pick.ray->direction.y),
                              float(pick.ray->direction.z));
    const tvkVector normal(float(pick.ray->N.x), float(pick.ray->N.y), float(pick.ray->N.z));

    tvkVector highlight = normal;
    const VRealtimeContext* realtime = context->realtime();
    // The mirror formula needs a unit normal: direction (0.6, -0.8, 0) on normal (0, 1, 0) has the
    // dot product -0.8 and gives (0.6, 0.8, 0). In ClickModeDiffuseHighlight the normal itself is
    // sent.
    if (!realtime || realtime->clickMode() != ClickModeDiffuseHighlight) {
        // The mirror direction of the view ray, turned into the environment's own frame.
        const tvkVector reflected = direction - normal * (2.0 * dot(direction, normal));
        const double rotation =
            context->renderContext() ? context->renderContext()->environmentRotation() : 0.0;
        tvkMatrix toEnvironment;
        // The minus sign undoes the environment's turn: a rotation of 90 degrees becomes about
        // -1.571 radians around the Y axis.
        toEnvironment.rotate_around_axis(-rotation * kRadiansPerDegree, tvkVector(0.0, 1.0, 0.0));
        highlight = toEnvironment.transform_dir(
            tvkVector(float(reflected.x), float(reflected.y), float(reflected.z)));
    }
    // The array lives in this stack frame, so the pointer given to setValue is good only during
    // the call.
    float value[3] = {float(highlight.x), float(highlight.y), float(highlight.z)};
    const int32_t key = (data.modifiers & kCtrlModifier) ? VPluginInterface::SetHighlightWithCtrl
                                                         : VPluginInterface::SetHighlight;
    for (VPlugin* plugin : pluginsOfType(PluginTypeEnvironment, true)) {
        if (!(plugin->capabilities() & PluginCapabilityAddHighlight))
            continue;
        if (VPluginInterface* target = plugin->instance())
            target->setValue(key, value);
    }
}
