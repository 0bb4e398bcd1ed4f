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
    // Starts the move gizmo on the current selection.
    void moveSelection(bool) {}
    // Rebuilds a showing gizmo for the current selection.
    void refresh() {}

  private:
    VContext* context;
};
