// The move gizmo of the realtime view.
#pragma once
#include <QObject>

class VContext;

class VMoveTool : public QObject
{
    Q_OBJECT

  public:
    explicit VMoveTool(VContext* context);

  private:
    VContext* context;
};
