/*
 * Shows the animations last handed over by setAnimations and turns the user's edits into calls on
 * the timeline context or on the nodes themselves. A typed name goes out through renameAnimation,
 * and the field follows the animationNameUpdated signal, so renames made elsewhere arrive by the
 * same path. The panel keeps plain node pointers and does not own them. Both the context and its
 * timeline may be null, in which case a typed name goes nowhere.
 */
#include "VAnimationInfoTab.h"

#include "VContext.h"
#include "VNode.h"
#include "VTimelineContext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

VAnimationInfoTab::VAnimationInfoTab(VContext* context)
    : context(context), nameLabel(new QLabel(tr("Name"))), nameEdit(new QLineEdit),
      propertiesButton(new QToolButton), deleteButton(new QToolButton)
{
    propertiesButton->setText(tr("Properties"));
    deleteButton->setText(tr("Delete"));
    auto* box = new QGroupBox(tr("Animation"));
    auto* boxLayout = new QVBoxLayout(box);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(nameEdit);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(propertiesButton);
    buttonRow->addWidget(deleteButton);
    boxLayout->addLayout(nameRow);
    boxLayout->addLayout(buttonRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch();

    connect(deleteButton, &QToolButton::clicked, this, &VAnimationInfoTab::deleteClicked);
    connect(propertiesButton, &QToolButton::clicked, this, &VAnimationInfoTab::showTimeline);
    connect(nameEdit, &QLineEdit::editingFinished, this, &VAnimationInfoTab::nameEditUpdated);
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr)
        connect(timeline, &VTimelineContext::animationNameUpdated, this, &VAnimationInfoTab::nameUpdated);
}

VAnimationInfoTab::~VAnimationInfoTab() = default;

void VAnimationInfoTab::setAnimations(const QList<VNode_animation*>& nodes)
{
    animations = nodes;
    const bool single = animations.size() == 1;
    propertiesButton->setVisible(single);
    nameLabel->setVisible(single);
    nameEdit->setVisible(single);
    // Undoes the disabling done by deleteClicked: a new list can be deleted again.
    deleteButton->setEnabled(true);
    if (single)
        nameEdit->setText(QString::fromUtf8(animations.front()->name));
}

void VAnimationInfoTab::nameEditUpdated()
{
    // The code below reads the first animation, so an empty list has to stop here.
    if (animations.isEmpty())
        return;
    // Trims the ends and folds inner runs of blanks, so "  Walk   cycle " is sent as "Walk cycle".
    const QString text = nameEdit->text().simplified();
    if (text.isEmpty()) {
        nameEdit->setText(QString::fromUtf8(animations.front()->name));
        return;
    }
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr)
        timeline->renameAnimation(animations.front(), text);
}

void VAnimationInfoTab::nameUpdated(VNode_animation* node)
{
    if (!animations.isEmpty() && node && animations.front() == node)
        nameEdit->setText(QString::fromUtf8(node->name));
}

void VAnimationInfoTab::deleteClicked()
{
    // A removal changes the tree's selection, which may hand this panel a new list meanwhile.
    const QList<VNode_animation*> shown = animations;
    // The deleted mark is read right before each removal, so a node that an earlier pass took
    // along is skipped.
    for (VNode_animation* node : shown)
        if (node && !node->deleted)
            node->remove(true, true);
    // If the list changed during the removals, setAnimations has already set the button for the
    // new one, and that state must stay.
    if (animations == shown)
        deleteButton->setEnabled(false);
}
