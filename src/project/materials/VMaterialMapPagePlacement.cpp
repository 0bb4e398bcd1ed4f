// Placing a map in the realtime view: the move gizmo for projections it can handle, a click
// on the surface for the others.
#include "VMaterialMapPage.h"

#include "VContext.h"
#include "VMaterialPropertiesWidget.h"
#include "VMoveTool.h"
#include "tvkMaterial_manager.h"

#include <QIcon>
#include <QToolButton>

bool VMaterialMapPage::isMovable() const
{
    if (map->procedural)
        return proceduralWidget && proceduralWidget->isMovableProjection();
    return map->projection == ProjectionBox || map->projection == ProjectionSpherical ||
           map->projection == ProjectionCylindrical;
}

void VMaterialMapPage::updatePositionButton()
{
    if (objectId < 0)
        positionButton->setEnabled(false);
    const bool movable = isMovable();
    positionButton->setIcon(QIcon(movable ? QStringLiteral(":/ui/project/mapping_tool.png")
                                          : QStringLiteral(":/ui/project/position_tool.png")));
    positionButton->setText(movable ? tr("Mapping Tool") : tr("Position"));
    positionButton->setIconSize(QSize(32, 32));
}

void VMaterialMapPage::onPositionTexture()
{
    if (!positionButton->isChecked()) {
        endPlacement();
        return;
    }
    if (isMovable()) {
        if (VMoveTool* move = context->moveTool())
            move->moveTexture(objectId, slotIndex(), manager && manager->texture_sync(nullptr));
    } else if (VRealtimeContext* realtime = context->realtime()) {
        realtime->setClickMode(ClickModeTexture);
    }
}

// Only the page whose Position button is down places its map: the other pages' maps follow
// through the editor's commit when they are synchronised, and stay put when not.
void VMaterialMapPage::positionTexture(RealtimeImageClickMode mode, VRealtimeImageClickData& data)
{
    if (mode != ClickModeTexture || !positionButton->isChecked())
        return;
    if (manager)
        manager->place_texture_at_pixel(map, data.position.x(), data.position.y());
    rereadShift();
    emit valueUpdated(CodeShift);
}

void VMaterialMapPage::closedDoneControl()
{
    positionButton->setChecked(false);
    rereadShift();
}

void VMaterialMapPage::closeMoveControl()
{
    closedDoneControl();
}

void VMaterialMapPage::endPlacement()
{
    positionButton->setChecked(false);
    endMoveAndClickMode();
}

// Ending a move also clears the scene selection, so only a move that runs is ended: hiding or
// switching a page leaves the user's selection alone.
void VMaterialMapPage::endMoveAndClickMode()
{
    VMoveTool* move = context->moveTool();
    if (move && move->mode() != VMoveTool::Idle)
        move->exitMove();
    if (VRealtimeContext* realtime = context->realtime())
        realtime->clearClickMode();
}
