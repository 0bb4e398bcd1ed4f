#pragma once

namespace TvkLoftBay
{
class ObjectManager;
}
class VCloudSettings;
class VLoftBayService;

// The object a cloud-sharing plug-in library returns from its "createPlugin" entry. The
// library also exports "pluginVersion", which answers the interface version it was built for.
class VCloudPlugin
{
  public:
    virtual ~VCloudPlugin() = default;

    // The plug-in's part of the configuration file; owned by the plug-in.
    virtual VCloudSettings* settings() = 0;
    // The sharing service (login, notifications, caches); owned by the plug-in.
    virtual VLoftBayService* service() = 0;
    // The manager of shared objects; null when the plug-in fetches nothing (the offline one).
    virtual TvkLoftBay::ObjectManager* objectManager() { return nullptr; }
};

// Interface version the application expects from "pluginVersion".
inline constexpr int kCloudPluginVersion = 46;

extern "C" {
using VCloudPluginVersionFunction = int (*)();
using VCloudPluginCreateFunction = VCloudPlugin* (*)();
}
