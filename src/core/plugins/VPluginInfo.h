// What a plug-in library exports, and the static record that describes it before any
// interface object exists. Plug-ins are built against these declarations: field and
// function order are part of the contract.
#pragma once
#include <QString>

#include <cstdint>

class VPluginInterface;

// The interface version this host speaks; a library answering anything else is refused.
inline constexpr int kPluginInterfaceVersion = 12;

// Plug-in types (one value per plug-in).
enum VPluginType : int32_t {
    PluginTypeGeneric = 1,
    PluginTypeEnvironment = 2,
    PluginTypeDataIntegration = 4,
    PluginTypeCameraInputDevice = 8,
    PluginTypeAll = 15,
};

// Capability bits.
enum VPluginCapability : uint32_t {
    PluginCapabilityNone = 0,
    PluginCapabilitySettingsDialog = 1,
    PluginCapabilityEditHdrImage = 2,
    PluginCapabilityAddHighlight = 4,
    PluginCapabilityProgramMenuItem = 8,
    PluginCapabilityLibraryMenuItem = 16,
    PluginCapabilityCameraProxy = 32,
    PluginCapabilityUriImport = 64,
    PluginCapabilityPostSceneSave = 128,
    PluginCapabilityPostPackageSave = 256,
};

// Flag bits.
enum VPluginFlag : uint32_t {
    PluginFlagStartsDisabled = 1, // unknown to the configuration: starts disabled
    PluginFlagAutoLoad = 2,       // loaded as soon as its interface is created
    PluginFlagHasWindow = 8,      // emits windowClosed() when its window closes
    PluginFlagReloadPerScene = 16 // unloaded, created and loaded again for every opened scene
};

struct VPluginInfo {
    QString id;
    QString name;
    QString description;
    uint32_t capabilities = 0;
    int32_t type = PluginTypeGeneric;
    uint32_t flags = 0;
};

// The exports, looked up by these names: "version", "info", "createPlugin".
extern "C" {
using VPluginVersionFunction = int32_t (*)();
using VPluginInfoFunction = VPluginInfo* (*)();
using VPluginCreateFunction = VPluginInterface* (*)();
}
