#pragma once

namespace TvkLoftBay
{
class ObjectManager;
}
class QDialog;
class QDockWidget;
class QWidget;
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
    // The service's dock window, made once with the main window as its parent (the main window
    // deletes it); null when the plug-in has none (the offline one). A dock may have the
    // signals opened(), closed() and forceDocking().
    virtual QDockWidget* dockWidget(QWidget* parent)
    {
        (void)parent;
        return nullptr;
    }
    // A new login dialog without parent, deleted by the caller once finished; null when the
    // plug-in has none.
    virtual QDialog* loginDialog() { return nullptr; }
};

// Interface version the application expects from "pluginVersion".
inline constexpr int kCloudPluginVersion = 46;

extern "C" {
using VCloudPluginVersionFunction = int (*)();
using VCloudPluginCreateFunction = VCloudPlugin* (*)();
}
