#pragma once
#include <QString>
#include <QUrl>
#include <QVariantMap>

// Shared objects of the cloud-sharing service and the manager that fetches them. A link whose
// scheme is the manager's link scheme names a shared object; requesting it starts the
// transfer, and the plug-in announces the object later.
namespace TvkLoftBay
{

class SharedObject
{
  public:
    virtual ~SharedObject() = default;

    // Transfer state: 2 and 5 mean the local file may be used, 4 and 5 that the transfer
    // has ended (5: the download finished).
    virtual int state() const = 0;
    // Stops the object's transfer.
    virtual void abort() = 0;

    // Reports of the transfer; the plug-in may call them from its own threads.
    using StateCallback = void (*)(SharedObject* object, int state, void* context);
    using ProgressCallback = void (*)(SharedObject* object, qint64 received, qint64 total, void* context);
    // The link the object was fetched for, and the local file of its thumbnail once there.
    virtual QUrl url() const { return QUrl(); }
    virtual QString thumbnailPath() const { return QString(); }
    // Asks for a thumbnail (1: the medium one); false when the request was not made.
    virtual bool downloadThumbnail(int size)
    {
        (void)size;
        return false;
    }
    virtual void setStateCallback(StateCallback callback, void* context) { (void)callback, (void)context; }
    virtual void setProgressCallback(ProgressCallback callback, void* context)
    {
        (void)callback, (void)context;
    }
    virtual void setThumbStateCallback(StateCallback callback, void* context)
    {
        (void)callback, (void)context;
    }

    // What the libraries read of an object. Types: 0 material, 1 backplate, 2 texture,
    // 3 environment. States: 1 download running, 2 downloaded, 3 download failed, 4 and 5
    // ended without a file.
    virtual int type() const { return -1; }
    virtual QString name() const { return QString(); }
    // The local path of the downloaded file; empty until there is one.
    virtual QString downloadedFile() const { return QString(); }
    // The library folder to put the file in; empty for the library's downloads folder.
    virtual QString folderName() const { return QString(); }
    // Starts the transfer once the callbacks are set; the library passes an empty text.
    virtual void start(const QString& text) { (void)text; }
    // The library is done with the object (imported or given up).
    virtual void markHandled() {}
};

class ObjectManager
{
  public:
    virtual ~ObjectManager() = default;

    virtual QString linkScheme() const = 0;
    virtual void requestObject(const QUrl& link, const QString& name) = 0;

    // Announces each shared object it starts fetching; may be called from the plug-in's threads.
    using NewObjectCallback = void (*)(SharedObject* object, void* context);
    virtual void setNewObjectCallback(NewObjectCallback callback, void* context)
    {
        (void)callback, (void)context;
    }

    // Whether a user is logged in to the service.
    virtual bool isLoggedIn() const { return false; }
    // Asks the program to show its cloud window (when called with a window); may be called
    // from the plug-in's threads.
    using ShowWindowCallback = void (*)(void* window, void* context);
    virtual void setShowWindowCallback(ShowWindowCallback callback, void* context)
    {
        (void)callback, (void)context;
    }

    // Further receivers of new objects beside the one set above; each is called for every new
    // object. A receiver removes itself before it goes.
    virtual void addNewObjectCallback(NewObjectCallback callback, void* context)
    {
        (void)callback, (void)context;
    }
    virtual void removeNewObjectCallback(NewObjectCallback callback, void* context)
    {
        (void)callback, (void)context;
    }
    // Whether the user wants the object dialog when a download starts, and after an import.
    virtual bool objectDialogsEnabled() const { return false; }
    virtual bool afterImportDialogEnabled() const { return false; }
    // Whether the link names a shared object; on true a given map receives its description,
    // among it "type" (the object type).
    virtual bool isSharedObjectUrl(const QUrl& url, QVariantMap* description) const
    {
        (void)url, (void)description;
        return false;
    }
    // Starts downloading the object into the named library folder (empty: the downloads
    // folder); the object is announced to the new-object receivers.
    virtual void download(const QUrl& url, const QString& folderPath) { (void)url, (void)folderPath; }
};

} // namespace TvkLoftBay
