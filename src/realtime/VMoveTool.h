// The move gizmo of the realtime view.
#pragma once
#include <QObject>

class VContext;

class VMoveTool : public QObject
{
    Q_OBJECT

  public:
    explicit VMoveTool(VContext* context);

    // Ends any move in progress and hides the move control.
    void exitMove() {}

  private:
    VContext* context;
};
