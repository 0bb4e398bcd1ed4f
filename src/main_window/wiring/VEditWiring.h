// The Edit menu's scene commands: Undo, Add Geometry (rebuilt when it opens, its models on
// Ctrl+1 to Ctrl+8), Clear Geometry and Set Scene Units, and the selection commands.
#pragma once
#include "VFeatureWiring.h"

#include <QList>

class QAction;
class QMenu;

class VEditWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override;

    void undo();
    void aboutToShowEditMenu();
    void aboutToShowEditSceneUnitsMenu();
    void editSceneUnitsMenuTriggered(QAction* action);
    void clearGeometry();
    void aboutToShowEditAddGeometryMenu();
    void editAddGeometryMenuTriggered(QAction* action);
    void addGroundPlane();
    void selectionMove();
    void selectionDuplicate();
    void selectionDelete();
    void selectionHide();
    void selectionUnhide();

  private:
    QAction* undoAction = nullptr;
    QMenu* addGeometryMenu = nullptr;
    QMenu* sceneUnitsMenu = nullptr;
    QList<QAction*> sceneUnitActions;
};
