#include "VTimelineWindow.h"

#include "VAnimationProperties.h"
#include "VAnimationWizard.h"
#include "VContext.h"
#include "VTimeline.h"
#include "VTimelineContext.h"
#include "VTimelineTree.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

VTimelineWindow::VTimelineWindow(VContext* context, QWidget* parent) : QDockWidget(parent), context(context)
{
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    if (!timeline)
        return;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    wizardPush = new QToolButton;
    wizardPush->setObjectName(QStringLiteral("animationWizardButton"));
    wizardPush->setText(tr("Animation Wizard"));
    wizardPush->setToolTip(tr("Add an animation to the scene"));
    tools->addWidget(wizardPush);
    tools->addStretch();
    layout->addLayout(tools);

    auto* splitter = new QSplitter(Qt::Horizontal);
    tree = new VTimelineTree(timeline);
    properties = new VAnimationProperties(context);
    splitter->addWidget(tree);
    splitter->addWidget(properties);
    splitter->setStretchFactor(0, 1);
    layout->addWidget(splitter, 1);
    setWidget(body);

    connect(wizardPush, &QToolButton::clicked, this, &VTimelineWindow::openAnimationWizard);
    connect(timeline, &VTimelineContext::timelineSelectionChanged, this,
            &VTimelineWindow::timelineSelectionChanged);
    connect(timeline, &VTimelineContext::forceRemoveAnimationEdit, this,
            &VTimelineWindow::forceRemoveAnimationEdit);
}

void VTimelineWindow::openAnimationWizard()
{
    if (!context || !context->timeline())
        return;
    if (wizard) {
        wizard->raise();
        return;
    }
    wizard = new VAnimationWizard(context, this);
    connect(wizard, &QDialog::finished, this, [this] {
        // Deleted once its signal has been delivered; from now on there is no wizard.
        wizard->deleteLater();
        wizard = nullptr;
    });
    wizard->show();
}

void VTimelineWindow::timelineSelectionChanged()
{
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    if (!properties || !timeline)
        return;
    const QList<VTimeline*>& selected = timeline->selection();
    if (selected.size() != 1) {
        properties->hide();
        properties->clearAnimationNode();
        return;
    }
    VTimeline* bar = selected.constFirst();
    VNode_animation* node = bar ? bar->animationNode() : nullptr;
    if (!node)
        return;
    properties->setAnimationNode(node);
    if (!animationEditAllowed)
        properties->hide();
}

void VTimelineWindow::forceRemoveAnimationEdit(bool remove)
{
    animationEditAllowed = !remove;
    if (properties)
        properties->setVisible(!remove);
}
