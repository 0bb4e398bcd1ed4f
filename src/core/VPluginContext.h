// The plug-in host: creates the plug-in folders, keeps one handle per plug-in library found in
// the folder of this build's pointer width, decides from the configuration and each library's
// version and flags which plug-ins are created, loaded and enabled, writes their states and
// settings back, answers lookups by id, type and capability, and sends highlight directions
// picked in the realtime view to environment plug-ins.
#pragma once
#include "VPluginStore.h"
#include "VRealtimeContext.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QSet>

#include <cstdint>

class VContext;
class VPlugin;

class VPluginContext : public QObject, public VPluginStore
{
    Q_OBJECT

  public:
    explicit VPluginContext(VContext* context);
    ~VPluginContext() override;

    // Scans the folder of this build's pointer width for libraries not seen yet, applies the
    // configured enabled states to every handle and stores the states and settings.
    void loadPlugins();

    // Handles, in discovery order, whose capabilities (or type) share a bit with the mask and,
    // when enabledOnly is set, that are enabled. The type mask 15 stands for every type.
    QList<VPlugin*> pluginsWithCapability(uint32_t capabilityMask, bool enabledOnly) const;
    QList<VPlugin*> pluginsOfType(int32_t typeMask, bool enabledOnly) const;
    // The first handle whose id (mode 0) or library path (mode 1) equals key; null otherwise.
    VPlugin* findPlugin(const QString& key, int mode) const;
    const QList<VPlugin*>& allPlugins() const { return plugins; }

    // The user's switch on the plug-ins page.
    void enablePlugin(VPlugin* plugin);
    void disablePlugin(VPlugin* plugin);
    // Writes every handle's enabled state, and the settings of loaded ones, into the
    // configuration (in memory).
    void storeSettings();

    const QDir& pluginFolder() const { return folder; }
    const QDir& pluginFolder32() const { return folder32; }
    const QDir& pluginFolder64() const { return folder64; }

    // VPluginStore: what a handle reads when it loads its plug-in.
    QString language() const override;
    QByteArray storedSettings(const QString& pluginId) const override;

  public slots:
    // A click into the realtime view: in the highlight modes the picked surface gives a
    // highlight direction for every enabled environment plug-in that adds highlights.
    void pick_highlight_point(RealtimeImageClickMode mode, VRealtimeImageClickData& data);

  private:
    void createFolders();
    void scanFolder(const QDir& scanned);
    void applyEnabledStates();
    void reportVersionMismatch(VPlugin* plugin, const QString& shownName);
    void reportNoInterface(VPlugin* plugin, const QString& shownName);

    VContext* context;
    QDir folder;
    QDir folder32;
    QDir folder64;
    QList<VPlugin*> plugins;
    int pointerWidth;
    // No plug-in folder is configured (a context without configuration): nothing is scanned.
    bool noFolder = false;
    // Handles refused at a scan or a switch (wrong version, no interface). The configured
    // states do not switch them back on; only the plug-ins page may try them again.
    QSet<VPlugin*> refused;
};
