// The plug-in host: the plug-in libraries found in the plug-in folders.
#pragma once
#include <QObject>

class VContext;

class VPluginContext : public QObject
{
    Q_OBJECT

  public:
    explicit VPluginContext(VContext* context);

  private:
    VContext* context;
};
