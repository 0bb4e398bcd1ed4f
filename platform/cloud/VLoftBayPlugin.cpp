// The offline cloud-sharing plug-in: nothing is shared, so its settings section is neither
// read nor written, and a load always counts as complete. Its connection answers that nobody
// is logged in, names no shared object and downloads nothing; it has no dialogs.
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VCloudSettings.h"
#include "VLoftBayService.h"

#include <QXmlStreamReader>

#ifndef LOFTBAY_VERSION
#define LOFTBAY_VERSION 46
#endif

namespace
{

class OfflineSettings : public VCloudSettings
{
  public:
    void readSection(QXmlStreamReader& reader) override { reader.skipCurrentElement(); }
    void writeSection(QXmlStreamWriter&) override {}
    bool isLoadComplete() override { return true; }
    void loadIncomplete() override {}
};

// Nobody logs in, nothing is downloaded, so the caches stay empty; the choices are kept
// for the session.
class OfflineService : public VLoftBayService
{
  public:
    bool isLoggedIn() const override { return false; }
    QString userName() const override { return QString(); }
    void logout() override {}
    bool notifyImportStart() const override { return notifyStart; }
    bool notifyImportFinish() const override { return notifyFinish; }
    void setNotifyImportStart(bool on) override { notifyStart = on; }
    void setNotifyImportFinish(bool on) override { notifyFinish = on; }
    void cacheSizes(QMap<int, qint64>& sizes) const override { sizes.clear(); }
    void clearCache(int) override {}
    qint64 maxCacheSize() const override { return maxCache; }
    void setMaxCacheSize(qint64 bytes) override { maxCache = bytes; }

  private:
    bool notifyStart = true;
    bool notifyFinish = true;
    qint64 maxCache = 67108864;
};

// Links of no scheme are ours, so no link is; the base class answers the rest.
class OfflineConnection : public TvkLoftBay::ObjectManager
{
  public:
    QString linkScheme() const override { return QString(); }
    void requestObject(const QUrl&, const QString&) override {}
};

class OfflinePlugin : public VCloudPlugin
{
  public:
    VCloudSettings* settings() override { return &offline; }
    VLoftBayService* service() override { return &offlineService; }
    TvkLoftBay::ObjectManager* connection() override { return &offlineConnection; }

  private:
    OfflineSettings offline;
    OfflineService offlineService;
    OfflineConnection offlineConnection;
};

} // namespace

extern "C" __attribute__((visibility("default"))) int pluginVersion()
{
    return LOFTBAY_VERSION;
}

extern "C" __attribute__((visibility("default"))) VCloudPlugin* createPlugin()
{
#ifdef LOFTBAY_NULL_PLUGIN
    return nullptr;
#else
    static OfflinePlugin plugin;
    return &plugin;
#endif
}
