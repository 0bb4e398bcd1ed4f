// State of the realtime view shared by its widgets.
#pragma once
#include <QObject>

class VContext;

class VRealtimeContext : public QObject
{
    Q_OBJECT

  public:
    explicit VRealtimeContext(VContext* context);

  private:
    VContext* context;
};
