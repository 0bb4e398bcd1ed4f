#pragma once
#include <QMap>
#include <QString>
#include <QtGlobal>

// The cloud-sharing plug-in's service: the user's login, import notifications and the
// download caches. Cache kinds: 0 all, 1 general, 2 application.
class VLoftBayService
{
  public:
    virtual ~VLoftBayService() = default;

    virtual bool isLoggedIn() const = 0;
    virtual QString userName() const = 0;
    virtual void logout() = 0;

    virtual bool notifyImportStart() const = 0;
    virtual bool notifyImportFinish() const = 0;
    virtual void setNotifyImportStart(bool on) = 0;
    virtual void setNotifyImportFinish(bool on) = 0;

    // Fills sizes in bytes by kind; kinds it leaves out count 0.
    virtual void cacheSizes(QMap<int, qint64>& sizes) const = 0;
    virtual void clearCache(int kind) = 0;
    virtual qint64 maxCacheSize() const = 0;
    virtual void setMaxCacheSize(qint64 bytes) = 0;
};
