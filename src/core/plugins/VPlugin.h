// The host's handle of one plug-in library: resolves the library's exports, creates, loads and
// unloads its interface object, and answers its id, name and display texts.
#pragma once
#include "VPluginInfo.h"

#include <QObject>
#include <QString>

class QLibrary;
class VPluginStore;

class VPlugin : public QObject
{
    Q_OBJECT

  public:
    // Resolves the library at once. The store (not owned, may be null) answers the language
    // and stored settings at every load.
    explicit VPlugin(const QString& libraryPath, VPluginStore* store = nullptr);
    ~VPlugin() override;

    virtual QString id();
    virtual QString name();
    virtual QString description();
    // Makes the interface object through "createPlugin"; an auto-load plug-in is loaded at once.
    virtual void create();
    virtual void reload();
    // Sets the interface up and hands it the language and its stored settings.
    virtual void load();
    // Unloads and deletes the interface object.
    virtual void unload();
    virtual void enable();
    virtual void disable();
    virtual void openWindow();
    virtual void closeWindow();

    // The interface version the library answers; -1 without a "version" export.
    int version();
    // Why the library could not be used ("undefined symbol: …", "file too short" as the
    // loader words it); empty when it loaded.
    QString loadFailure() const { return failure; }
    QString libraryPath() const { return path; }
    // The interface, loaded first when needed; null when the plug-in has none.
    VPluginInterface* instance();
    // The interface as it is (null before create and after unload), for readiness checks.
    VPluginInterface* interfaceObject() const { return pluginInterface; }
    // The plug-in's current settings; empty unless it is loaded.
    QByteArray settingsBlob();
    // The id of a library without information: SHA-1 of its file name, 40 lower-case hex digits.
    QString pluginId() const;

    QString typeName() const;
    QString capabilitiesText() const;
    static QString capabilityName(uint32_t capability);
    static QString typeName(int32_t type);

    bool isLoaded() const { return loaded; }
    bool isWindowOpen() const { return windowOpen; }
    bool isEnabled() const { return enabled; }
    int32_t type() const { return pluginType; }
    uint32_t capabilities() const { return pluginCapabilities; }
    uint32_t flags() const { return pluginFlags; }
    bool isAutoLoad() const { return (pluginFlags & PluginFlagAutoLoad) != 0; }
    // Whether "createPlugin" gave an interface object (false also once unloaded).
    bool hasInterface() const { return pluginInterface != nullptr; }
    bool hasCreateFunction() const { return createFunction != nullptr; }

  public slots:
    void onPluginClosed();

  private:
    void resolve();
    void readInfo(const VPluginInfo& info);
    // The library's information record, only once its version is this host's.
    const VPluginInfo* infoRecord();

    int32_t pluginType = PluginTypeGeneric;
    VPluginVersionFunction versionFunction = nullptr;
    VPluginInfoFunction infoFunction = nullptr;
    VPluginCreateFunction createFunction = nullptr;
    VPluginInterface* pluginInterface = nullptr;
    QLibrary* library = nullptr;
    QString path;
    QString failure;
    bool loaded = false;
    bool windowOpen = false;
    bool enabled = true;
    uint32_t pluginCapabilities = 0;
    uint32_t pluginFlags = 0;
    int32_t pluginVersion = -1;
    VPluginStore* store;
};
