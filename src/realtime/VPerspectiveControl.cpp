/*
 * Passes clicks in the perspective row on to the tool and follows the tool's signals back:
 * showPanel opens the row in a mode, panelClosed hides it and changed repaints it. The slots
 * accept a missing tool, in which case only the widgets change. The mode decides what the lock box
 * and the detect button allow, so a mode switch ends with a button update, a size adjustment and
 * resized() for whoever places the panel.
 */
#include "VPerspectiveControl.h"

#include "VContext.h"
#include "VPanelFrame.h"
#include "VPerspectiveTool.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// With no tool given the owner is asked for one, so the owner must then not be null.
VPerspectiveControl::VPerspectiveControl(VContext* owner, VPerspectiveTool* given)
    : context(owner), tool(given ? given : owner->perspectiveTool()), row(new QHBoxLayout),
      modes(new QHBoxLayout), done(new QToolButton(this)), cancel(new QToolButton(this)),
      reset(new QPushButton(tr("Reset Lines"), this)), detect(new QPushButton(tr("Detect Lines"), this)),
      twoPoint(new QRadioButton(tr("Two-Point Perspective"), this)),
      threePoint(new QRadioButton(tr("Three-Point Perspective"), this)),
      lockRotation(new QCheckBox(tr("Lock Rotation"), this))
{
    setWindowOpacity(0.7);
    done->setIcon(panelButtonIcon(":ui/check.png", true));
    cancel->setIcon(panelButtonIcon(":ui/x.png", false));
    for (QToolButton* button : {done, cancel}) {
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    done->setToolTip(tr("Done"));
    cancel->setToolTip(tr("Cancel"));
    modes->addWidget(twoPoint);
    modes->addWidget(threePoint);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(2);
    // Starts with the mode buttons hidden. Nothing can be connected to resized() yet, so this
    // first emission reaches no one.
    rebuildLayout(false);
    setLayout(row);
    adjustSize();
    connect(done, &QToolButton::clicked, this, &VPerspectiveControl::doneClicked);
    connect(cancel, &QToolButton::clicked, this, &VPerspectiveControl::cancelClicked);
    connect(reset, &QPushButton::clicked, this, &VPerspectiveControl::resetClicked);
    // The connections use clicked, which setChecked() does not emit: showWithMode can set the
    // buttons without calling back into the tool.
    connect(twoPoint, &QRadioButton::clicked, this, &VPerspectiveControl::twoPointClicked);
    connect(threePoint, &QRadioButton::clicked, this, &VPerspectiveControl::threePointClicked);
    connect(lockRotation, &QCheckBox::clicked, this, &VPerspectiveControl::lockRotationClicked);
    connect(detect, &QPushButton::clicked, this, &VPerspectiveControl::detectClicked);
    if (tool) {
        connect(tool, &VPerspectiveTool::showPanel, this, &VPerspectiveControl::showWithMode);
        connect(tool, &VPerspectiveTool::panelClosed, this, &VPerspectiveControl::closeControl);
        connect(tool, &VPerspectiveTool::changed, this, qOverload<>(&QWidget::update));
    }
    // An explicit hide also keeps the row hidden when a parent is shown later; showWithMode opens
    // it.
    hide();
}

// takeAt() hands over the items, so they are deleted here, while the widgets in them stay children
// of the panel. The layout of the modes is its own item and must survive the loop.
void VPerspectiveControl::rebuildLayout(bool showModes)
{
    twoPoint->setVisible(showModes);
    threePoint->setVisible(showModes);
    // The row's own items go; the modes' layout is the panel's and comes back below.
    while (QLayoutItem* item = row->takeAt(0))
        if (item->layout() != modes)
            delete item;
    row->addLayout(modes);
    row->addWidget(lockRotation);
    row->addWidget(detect);
    row->addWidget(reset);
    row->addWidget(cancel);
    row->addWidget(done);
    updateDetectButton();
    adjustSize();
    emit resized();
}

void VPerspectiveControl::showWithMode(int mode)
{
    // Must come before the layout is rebuilt: updateDetectButton tests isVisible(), which is false
    // for a child of a hidden panel.
    if (isHidden())
        show();
    if (tool)
        tool->loadBackplateImage();
    rebuildLayout(true);
    // 0 means three-point; any other value is taken as two-point.
    if (mode == 0) {
        twoPoint->setChecked(false);
        // The radio buttons share a parent and exclude each other, so checking this one unchecks
        // the other.
        threePoint->setChecked(true);
        lockRotation->setEnabled(true);
    } else {
        twoPoint->setChecked(true);
        threePoint->setChecked(false);
        lockRotation->setEnabled(false);
        lockRotation->setChecked(true);
    }
    updateDetectButton();
    adjustSize();
    emit resized();
}

void VPerspectiveControl::closeControl()
{
    // Listeners of closed() still find the panel visible; resized() follows once it is hidden.
    emit closed();
    hide();
    emit resized();
}

void VPerspectiveControl::updateDetectButton()
{
    // The visibility of one mode button stands for whether the modes are shown at all.
    detect->setVisible(twoPoint->isVisible() && threePoint->isChecked());
    detect->setEnabled(tool && tool->hasImage());
}

void VPerspectiveControl::doneClicked()
{
    if (tool)
        tool->done();
}

void VPerspectiveControl::cancelClicked()
{
    if (tool)
        tool->cancel();
}

void VPerspectiveControl::resetClicked()
{
    if (tool)
        tool->reset_lines();
}

void VPerspectiveControl::twoPointClicked()
{
    // Read before the next line ticks the box, so that threePointClicked can restore this state.
    savedLock = lockRotation->isChecked();
    lockRotation->setChecked(true);
    if (tool)
        tool->set_two_point();
    lockRotation->setEnabled(false);
    updateDetectButton();
    adjustSize();
    emit resized();
}

void VPerspectiveControl::threePointClicked()
{
    lockRotation->setChecked(savedLock);
    if (tool) {
        // Setting the box in code does not run lockRotationClicked, so the tool is told here. The
        // flag is the opposite of the box: a restored lock of false gives setRotationFree(true),
        // set before solve() is called.
        tool->setRotationFree(!lockRotation->isChecked());
        tool->solve();
        tool->set_three_point();
    }
    lockRotation->setEnabled(true);
    updateDetectButton();
    adjustSize();
    emit resized();
}

void VPerspectiveControl::detectClicked()
{
    if (tool)
        tool->detect_lines();
}

void VPerspectiveControl::lockRotationClicked()
{
    if (!tool)
        return;
    // clicked arrives after the box has toggled, so isChecked() is already the new state.
    tool->setRotationFree(!lockRotation->isChecked());
    tool->solve();
}

void VPerspectiveControl::paintEvent(QPaintEvent*)
{
    paintPanelFrame(this);
}
