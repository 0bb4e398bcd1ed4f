/*
 * Builds the move tool's buttons and rearranges them in one grid for two layouts, object and
 * texture. Clicks are passed on to the tool, and the tool's signals come back to choose the
 * layout, set the axis radios and close the panel. Both layouts empty the grid and refill it, and
 * two flags, textureLayout and layoutPending, let a repeated request return early. Calls to the
 * tool are skipped when there is none.
 */
#include "VMoveControl.h"

#include "VContext.h"
#include "VGuiHelpers.h"
#include "VMoveTool.h"
#include "VPanelFrame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

VMoveControl::VMoveControl(VContext* owner, VMoveTool* given)
    : context(owner), moveTool(given ? given : owner->moveTool())
{
    setWindowOpacity(0.7);
    hintLabel = new QLabel(tr("Shift+LMB drag to rotate by 15 degree increments"), this);
    hintLabel->hide();
    snapToGroundButton = new QToolButton(this);
    snapToGroundButton->setText(tr("Snap to ground"));
    positionButton = new QToolButton(this);
    positionButton->setText(tr("Position"));
    positionButton->setCheckable(true);
    positionButton->setIcon(
        iconFromFiles(":ui/project/select_icon_inactive.png", ":ui/project/select_icon_hover.png"));
    positionButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    doneButton = new QToolButton(this);
    doneButton->setIcon(panelButtonIcon(":ui/check.png", true));
    doneButton->setAutoRaise(true);
    doneButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    doneButton->setToolTip(tr("Done"));
    doneButton->setObjectName(QStringLiteral("MoveDoneButton"));
    cancelButton = new QToolButton(this);
    cancelButton->setIcon(panelButtonIcon(":ui/x.png", false));
    cancelButton->setAutoRaise(true);
    cancelButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    cancelButton->setToolTip(tr("Cancel"));
    cancelButton->setObjectName(QStringLiteral("MoveCancelButton"));
    localButton = new QRadioButton(tr("Local"), this);
    globalButton = new QRadioButton(tr("Global"), this);
    axisText = new QLabel(tr("Axis:"), this);

    grid = new QGridLayout;
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(2);
    axisRow = new QHBoxLayout;
    axisRow->addWidget(axisText);
    axisRow->addWidget(localButton);
    axisRow->addWidget(globalButton);
    // layoutPending is still true here, so the guard lets this first run fill the grid, with the
    // object widgets kept hidden.
    layoutObjectMode(false);
    setLayout(grid);
    adjustSize();
    const bool global = tool() && tool()->isGlobal();
    globalButton->setChecked(global);
    localButton->setChecked(!global);

    connect(localButton, &QRadioButton::clicked, this, &VMoveControl::localClicked);
    connect(globalButton, &QRadioButton::clicked, this, &VMoveControl::globalClicked);
    connect(doneButton, &QToolButton::clicked, this, &VMoveControl::doneClicked);
    connect(cancelButton, &QToolButton::clicked, this, &VMoveControl::cancelClicked);
    connect(snapToGroundButton, &QToolButton::clicked, this, &VMoveControl::snapClicked);
    connect(positionButton, &QToolButton::clicked, this, &VMoveControl::positionClicked);
    if (VMoveTool* move = tool()) {
        connect(move, &VMoveTool::objectModeShown, this, &VMoveControl::showObjectMode);
        connect(move, &VMoveTool::textureModeShown, this, &VMoveControl::showTextureMode);
        connect(move, &VMoveTool::globalChanged, this, &VMoveControl::setGlobal);
        connect(move, &VMoveTool::closed, this, &VMoveControl::close);
    }
    // The grid is filled, but layoutObjectMode(false) hid its widgets. Marking the layout pending
    // makes the first showObjectMode() lay it out again and reveal them; otherwise it would return
    // early.
    layoutPending = true;
    hide();
}

VMoveControl::~VMoveControl()
{
    // The texture layout leaves the axis row out of the grid, which then no longer owns it.
    if (!axisRow->parent())
        delete axisRow;
}

VMoveTool* VMoveControl::tool() const
{
    return moveTool;
}

void VMoveControl::emptyGrid()
{
    // Deleting an item leaves its widget alone, since the panel owns the widgets. The axis row is
    // spared because it is used again.
    while (QLayoutItem* item = grid->takeAt(0))
        if (item->layout() != axisRow)
            delete item;
    // Qt refuses to add a layout that still has a parent, so the row must be free before the next
    // addLayout().
    axisRow->setParent(nullptr);
}

void VMoveControl::layoutObjectMode(bool visible)
{
    if (!textureLayout && !layoutPending)
        return;
    for (QWidget* widget : {static_cast<QWidget*>(snapToGroundButton), static_cast<QWidget*>(axisText),
                            static_cast<QWidget*>(localButton), static_cast<QWidget*>(globalButton),
                            static_cast<QWidget*>(hintLabel)})
        widget->setVisible(visible);
    positionButton->hide();
    emptyGrid();
    grid->addWidget(hintLabel, 0, 0, 1, 6, Qt::AlignHCenter | Qt::AlignVCenter);
    grid->addLayout(axisRow, 2, 0, 1, 3, Qt::AlignHCenter);
    grid->addWidget(snapToGroundButton, 2, 3);
    grid->addWidget(cancelButton, 2, 4);
    grid->addWidget(doneButton, 2, 5);
    grid->update();
    adjustSize();
    emit resized();
    textureLayout = false;
    layoutPending = false;
}

void VMoveControl::layoutTextureMode()
{
    if (textureLayout && !layoutPending)
        return;
    for (QWidget* widget : {static_cast<QWidget*>(snapToGroundButton), static_cast<QWidget*>(axisText),
                            static_cast<QWidget*>(localButton), static_cast<QWidget*>(globalButton)})
        widget->hide();
    positionButton->show();
    hintLabel->show();
    emptyGrid();
    grid->addWidget(hintLabel, 0, 0, 1, 6, Qt::AlignHCenter);
    grid->addWidget(positionButton, 1, 3);
    grid->addWidget(cancelButton, 1, 4);
    grid->addWidget(doneButton, 1, 5);
    // A fresh texture layout starts with position mode off, which goes with the hint being shown.
    positionMode = false;
    grid->update();
    adjustSize();
    emit resized();
    textureLayout = true;
    layoutPending = false;
}

void VMoveControl::showPanel()
{
    // shown() goes out just on the change from hidden to visible.
    if (isVisible())
        return;
    show();
    emit resized();
    emit shown();
}

void VMoveControl::showObjectMode()
{
    // Laid out first, so the panel appears with its object widgets and size already in place.
    layoutObjectMode(true);
    showPanel();
}

void VMoveControl::showTextureMode()
{
    showPanel();
    layoutTextureMode();
    positionButton->setChecked(false);
}

void VMoveControl::setGlobal(bool global)
{
    // setChecked() does not emit clicked, so the tool's globalChanged signal causes no call back
    // into the tool. While Global is the checked radio, Qt ignores the request to uncheck it;
    // checking Local on the next line is what clears it.
    globalButton->setChecked(global);
    localButton->setChecked(!global);
}

void VMoveControl::close()
{
    // closed() goes out before the panel is hidden.
    emit closed();
    hide();
}

void VMoveControl::localClicked()
{
    // Clicking a radio leaves it checked, so this passes false.
    if (VMoveTool* move = tool())
        move->setGlobal(!localButton->isChecked());
}

void VMoveControl::globalClicked()
{
    if (VMoveTool* move = tool())
        move->setGlobal(globalButton->isChecked());
}

void VMoveControl::snapClicked()
{
    if (VMoveTool* move = tool())
        move->snapToGround();
}

void VMoveControl::doneClicked()
{
    // The panel is not hidden here; that waits for the tool's closed signal, which runs close().
    if (VMoveTool* move = tool())
        move->exitMove();
}

void VMoveControl::cancelClicked()
{
    if (VMoveTool* move = tool())
        move->cancelMove();
}

void VMoveControl::positionClicked()
{
    VMoveTool* move = tool();
    // positionMode decides which way the click goes. The hint appears or disappears with it, hence
    // the new size at the end.
    positionMode = !positionMode;
    if (!positionMode) {
        positionButton->setChecked(false);
        hintLabel->show();
        if (move)
            move->endPositionMode();
    } else {
        hintLabel->hide();
        if (move)
            move->beginPositionMode();
    }
    adjustSize();
    emit resized();
}

void VMoveControl::paintEvent(QPaintEvent*)
{
    paintPanelFrame(this);
}
