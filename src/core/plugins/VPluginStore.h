// What a plug-in handle reads from the configuration when it loads its plug-in: the
// user-interface language and the settings blob stored under the plug-in's id. The plug-in
// host answers it.
#pragma once
#include <QByteArray>
#include <QString>

class VPluginStore
{
  public:
    virtual ~VPluginStore() = default;
    virtual QString language() const = 0;
    virtual QByteArray storedSettings(const QString& pluginId) const = 0;
};
