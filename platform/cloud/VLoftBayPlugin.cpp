// The offline cloud-sharing plug-in: nothing is shared, so its settings section is neither
// read nor written, and a load always counts as complete.
#include "VCloudPlugin.h"
#include "VCloudSettings.h"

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

class OfflinePlugin : public VCloudPlugin
{
  public:
    VCloudSettings* settings() override { return &offline; }

  private:
    OfflineSettings offline;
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
