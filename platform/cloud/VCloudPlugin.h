#pragma once

#include <QList>

namespace TvkLoftBay
{
class ObjectManager;
class SharedObject;
} // namespace TvkLoftBay
class QDialog;
class QDockWidget;
class QWidget;
class VCloudSettings;
class VLoftBayService;
struct VUploadRecord;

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

    // The connection to the service that the libraries download and upload through: the
    // object manager when the plug-in has one.
    virtual TvkLoftBay::ObjectManager* connection() { return objectManager(); }
    // A login dialog, accepted when the user logged in; deleted by the caller. Null: none.
    virtual QDialog* createLoginDialog(QWidget* parent)
    {
        (void)parent;
        return loginDialog();
    }
    // A dialog about one object (kind 0 from a library page when a download starts, 1 after
    // the library imported it); run and deleted by the caller. Null: none.
    virtual QDialog* createObjectDialog(int kind, TvkLoftBay::SharedObject* object, QWidget* parent)
    {
        (void)kind, (void)object, (void)parent;
        return nullptr;
    }
    // A window that uploads the records (owned by the caller, valid until it finishes) and
    // emits finished(int) when done; deleted by the caller. Null: nothing can be uploaded.
    virtual QWidget* createUploadDialog(const QList<VUploadRecord*>& records, QWidget* parent)
    {
        (void)records, (void)parent;
        return nullptr;
    }
};

// Interface version the application expects from "pluginVersion".
inline constexpr int kCloudPluginVersion = 46;

extern "C" {
using VCloudPluginVersionFunction = int (*)();
using VCloudPluginCreateFunction = VCloudPlugin* (*)();
}
