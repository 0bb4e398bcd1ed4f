// The perspective matcher of the realtime view.
#pragma once
#include <QObject>

class VContext;

class VPerspectiveTool : public QObject
{
    Q_OBJECT

  public:
    explicit VPerspectiveTool(VContext* context);

  private:
    VContext* context;
};
