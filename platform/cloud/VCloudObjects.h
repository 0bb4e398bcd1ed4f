#pragma once
#include <QString>
#include <QUrl>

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
};

class ObjectManager
{
  public:
    virtual ~ObjectManager() = default;

    virtual QString linkScheme() const = 0;
    virtual void requestObject(const QUrl& link, const QString& name) = 0;
};

} // namespace TvkLoftBay
