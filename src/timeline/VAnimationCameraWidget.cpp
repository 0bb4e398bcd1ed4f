/*
 * Lists the scene's cameras on a wizard page and stores the chosen one as the target in the wizard
 * data shared by the pages. Showing the page fills the list and sets up the wizard's buttons;
 * after that each change of selection updates the target, the active camera and the Next button. A
 * newly added camera goes through the same selection handler, so it ends up chosen like any other.
 */
#include "VAnimationCameraWidget.h"

#include "VAnimationWizard.h"
#include "VContext.h"
#include "VNode.h"
#include "tvkScene_manager.h"

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

VAnimationCameraWidget::VAnimationCameraWidget(VAnimationWizardData* data, QWidget* parent)
    : QWidget(parent), data(data), addButton(new QPushButton(tr("Add camera"))), list(new QListWidget)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Select the camera that you want to animate"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addSpacing(10);
    layout->addWidget(addButton, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumHeight(200);
    layout->addWidget(list);
    layout->addStretch();
    connect(list, &QListWidget::itemSelectionChanged, this, &VAnimationCameraWidget::itemSelectionChanged);
    connect(addButton, &QPushButton::clicked, this, &VAnimationCameraWidget::newCamera);
}

void VAnimationCameraWidget::addItem(VNode* camera)
{
    // Passing the list as parent appends the row to it; newCamera relies on the new row being the
    // last. The node travels as an untyped pointer, which itemSelectionChanged casts back to
    // VNode.
    auto* item = new QListWidgetItem(QIcon(QStringLiteral(":/ui/project/project_camera_icon_inactive.png")),
                                     QString::fromUtf8(camera->name), list);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(camera)));
}

void VAnimationCameraWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!data || !data->wizard)
        return;
    tvkScene_manager* manager = data->context ? data->context->sceneManager() : nullptr;
    // With a target already chosen, as when the user comes back to this page, the rows and the
    // selection are left as they are.
    if (!data->target) {
        // Clearing the list would otherwise run itemSelectionChanged in the middle of the refill.
        const QSignalBlocker quiet(list);
        list->clear();
        if (manager)
            for (VNode* camera : manager->camera_nodes())
                if (!camera->deleted)
                    addItem(camera);
    }
    data->wizard->setNextIsFinish(false);
    data->wizard->setBackVisible(true);
    data->wizard->setNextEnabled(!list->selectedItems().isEmpty());
    data->wizard->setHeading(tr("Select Camera to Animate"));
}

void VAnimationCameraWidget::itemSelectionChanged()
{
    if (!data)
        return;
    QListWidgetItem* current = list->currentItem();
    tvkScene_manager* manager = data->context ? data->context->sceneManager() : nullptr;
    // The row is recognised by its caption, so a camera node with exactly this name is treated as
    // the free camera too.
    if (current && current->text() != QLatin1String("Free Camera")) {
        data->target = static_cast<VNode*>(current->data(Qt::UserRole).value<void*>());
        if (manager)
            manager->set_active_camera(data->target, true);
    } else {
        // The free camera is the view itself: it cannot carry an animation.
        data->target = nullptr;
    }
    if (data->wizard)
        data->wizard->setNextEnabled(data->target != nullptr);
}

void VAnimationCameraWidget::newCamera()
{
    tvkScene_manager* manager = data && data->context ? data->context->sceneManager() : nullptr;
    VNode* camera = manager ? manager->add_camera(tr("Camera").toUtf8(), true) : nullptr;
    if (!camera)
        return;
    addItem(camera);
    data->target = camera;
    if (data->wizard)
        data->wizard->setNextEnabled(true);
    // Comes last because it selects the row and so runs itemSelectionChanged, which needs the
    // row's node pointer in place and makes the camera the active one.
    list->setCurrentItem(list->item(list->count() - 1));
}
