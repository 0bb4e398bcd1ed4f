/*
 * Runs a dialog of stacked pages that work on one shared VAnimationWizardData. Pages record
 * choices in it and call back through its wizard pointer to set the heading and buttons, while
 * next() and back() choose the page to show from the current one and the stored kind. Leaving a
 * choice page turns kind and target into a scene node. Going back keeps that node, and making
 * another one or cancelling removes it.
 */
#include "VAnimationWizard.h"

#include "VAnimationCameraWidget.h"
#include "VAnimationModelWidget.h"
#include "VAnimationNotImplementedWidget.h"
#include "VAnimationPropertiesWidget.h"
#include "VAnimationTypeWidget.h"
#include "VContext.h"
#include "VNode.h"
#include "VTimelineContext.h"
#include "tvkScene_manager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{

const char* const kGeometryKey = "VAnimationWizard.geometry";

// Indexed by kind, so the row order must follow the kind numbers, with camera kinds from row 4.
// Captions are only marked for translation here and are translated where they are displayed, under
// the same "VAnimationWizard" context. In nameFormat, %1 is the target's text and %2 the number.
const VAnimationKindInfo kKinds[VAnimationWizardData::kKindCount] = {
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Turntable"), "turntable", "%1 turntable %2", "turntable"},
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Translation"), "translation", "%1 translation %2", "translation"},
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Rotation"), "rotation", "%1 rotation %2", "rotation"},
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Fade"), "fade", "%1 fade %2", "fade"},
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Orbit"), "orbit", "%1 orbit %2", "orbit"},
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Zoom"), "dolly", "%1 zoom %2", "dolly"},
    // The scene keeps no count of inclinations: they are numbered with the orbits.
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Inclination"), "inclination", "%1 inclination %2", "orbit"},
    {QT_TRANSLATE_NOOP("VAnimationWizard", "Translation"), "translation", "%1 translation %2", "translation"},
};

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
// of them.
QPushButton* plainButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setDefault(false);
    button->setAutoDefault(false);
    return button;
}

} // namespace

const VAnimationKindInfo* VAnimationWizardData::kindInfo(VAnimationKind kind)
{
    return kind >= 0 && kind < kKindCount ? &kKinds[kind] : nullptr;
}

VAnimationWizard::VAnimationWizard(VContext* context, QWidget* parent)
    : QDialog(parent, Qt::Tool), headingLabel(new QLabel(tr("Animation Type"))), stack(new QStackedWidget),
      cancelPush(plainButton(tr("Cancel"))), backPush(plainButton(tr("Back"))),
      nextPush(plainButton(tr("Next")))
{
    // Filled in before the pages are built, because they receive a pointer to this struct and may
    // read it in their constructors, as the properties page does with the context.
    wizardData.context = context;
    wizardData.wizard = this;
    setWindowTitle(tr("Animation Wizard"));

    auto* layout = new QVBoxLayout(this);
    auto* headingRow = new QHBoxLayout;
    headingLabel->setStyleSheet(QStringLiteral("QLabel { color: #82a7d4; font: 16px; }"));
    headingRow->addWidget(headingLabel, 0, Qt::AlignLeft);
    layout->addLayout(headingRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("VDividerLine"));
    divider->setFixedHeight(1);
    layout->addWidget(divider, 1);
    layout->addWidget(stack);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelPush);
    buttons->addStretch();
    buttons->addWidget(backPush);
    buttons->addWidget(nextPush);
    layout->addLayout(buttons);

    connect(cancelPush, &QPushButton::clicked, this, &VAnimationWizard::cancel);
    connect(backPush, &QPushButton::clicked, this, &VAnimationWizard::back);
    connect(nextPush, &QPushButton::clicked, this, &VAnimationWizard::next);

    // With nothing saved yet the value is an empty byte array, restoreGeometry() returns false and
    // the fixed size applies.
    if (!restoreGeometry(QSettings().value(kGeometryKey).toByteArray()))
        setFixedSize(350, 550);

    // The order must match the Page enum, whose values are used as stack indexes. The pages are
    // deleted by the base class destructor, after wizardData is gone, so their destructors must
    // not read it.
    stack->addWidget(new VAnimationTypeWidget(&wizardData));
    stack->addWidget(new VAnimationModelWidget(&wizardData));
    stack->addWidget(new VAnimationCameraWidget(&wizardData));
    stack->addWidget(new VAnimationPropertiesWidget(&wizardData));
    stack->addWidget(new VAnimationNotImplementedWidget(&wizardData));
}

VAnimationWizard::~VAnimationWizard()
{
    QSettings().setValue(kGeometryKey, saveGeometry());
}

void VAnimationWizard::setHeading(const QString& text)
{
    headingLabel->setText(text);
}

QString VAnimationWizard::heading() const
{
    return headingLabel->text();
}

void VAnimationWizard::setNextEnabled(bool enabled)
{
    nextPush->setEnabled(enabled);
}

void VAnimationWizard::setBackVisible(bool visible)
{
    backPush->setVisible(visible);
}

void VAnimationWizard::setNextIsFinish(bool finish)
{
    nextPush->setText(finish ? tr("Finish") : tr("Next"));
}

int VAnimationWizard::currentPage() const
{
    return stack->currentIndex();
}

QString VAnimationWizard::targetText() const
{
    VNode* target = wizardData.target;
    if (!target)
        return QString();
    tvkScene_manager* manager = wizardData.context ? wizardData.context->sceneManager() : nullptr;
    // The scene's first top node is shown as "Models" instead of by its own name.
    if (manager && !manager->top_nodes().empty() && manager->top_nodes().front() == target)
        return tr("Models");
    return QString::fromUtf8(target->name);
}

QString VAnimationWizard::animationName() const
{
    const VAnimationKindInfo* info = VAnimationWizardData::kindInfo(wizardData.kind);
    tvkScene_manager* manager = wizardData.context ? wizardData.context->sceneManager() : nullptr;
    if (!info)
        return QString();
    // The number is one more than the count: a turntable on a node named "Bolt" with a count of 2
    // becomes "Bolt turntable 3". Without a scene manager it is 1.
    const int count = manager ? manager->kind_counter(info->countedInstaller) : 0;
    return QString::fromLatin1(info->nameFormat).arg(targetText()).arg(count + 1);
}

void VAnimationWizard::removeAnimation()
{
    if (!wizardData.animation)
        return;
    wizardData.animation->remove(true, true);
    wizardData.animation = nullptr;
}

void VAnimationWizard::makeAnimation()
{
    // Coming back to a choice page and pressing Next again must replace the earlier animation, not
    // add a second one. This runs before the checks below, so the old node goes even when no new
    // one can be made.
    removeAnimation();
    const VAnimationKindInfo* info = VAnimationWizardData::kindInfo(wizardData.kind);
    if (!info || !wizardData.target)
        return;
    const QByteArray name = animationName().toUtf8();
    VNode* made = wizardData.target->addAnimation(info->installer, name.constData(), true, true);
    wizardData.animation = VNode_animation::from(made);
    showInSceneTree();
}

void VAnimationWizard::showInSceneTree()
{
    // The scene tree gave the new animation its row under the target's (through the
    // scene-tree model); the timeline's selection of it selects that row alone.
    VTimelineContext* timeline = wizardData.context->timeline();
    if (timeline && wizardData.animation)
        timeline->setSelectedAnimations({wizardData.animation});
}

void VAnimationWizard::next()
{
    // A kind outside 0 to 7 leads from the type page to NotImplementedPage, where Next falls into
    // the default branch and closes with result 0. Finishing on the properties page closes with 1.
    switch (currentPage()) {
    case TypePage:
        if (VAnimationWizardData::isModelKind(wizardData.kind))
            stack->setCurrentIndex(ModelPage);
        else if (VAnimationWizardData::isCameraKind(wizardData.kind))
            stack->setCurrentIndex(CameraPage);
        else
            stack->setCurrentIndex(NotImplementedPage);
        break;
    case ModelPage:
    case CameraPage:
        // Must come before the page switch: the properties page reads the shared animation pointer
        // when it is shown.
        makeAnimation();
        stack->setCurrentIndex(PropertiesPage);
        break;
    case PropertiesPage:
        if (VTimelineContext* timeline = wizardData.context ? wizardData.context->timeline() : nullptr;
            timeline && wizardData.animation)
            timeline->refreshAnimationNode(wizardData.animation);
        done(1);
        break;
    default:
        done(0);
        break;
    }
}

void VAnimationWizard::back()
{
    switch (currentPage()) {
    case ModelPage:
    case CameraPage:
    case NotImplementedPage:
        stack->setCurrentIndex(TypePage);
        break;
    case PropertiesPage:
        // The animation stays in the scene here, and makeAnimation() replaces it if Next is
        // pressed again.
        stack->setCurrentIndex(VAnimationWizardData::isModelKind(wizardData.kind) ? ModelPage : CameraPage);
        break;
    default:
        break;
    }
}

void VAnimationWizard::cancel()
{
    removeAnimation();
    VTimelineContext* timeline = wizardData.context ? wizardData.context->timeline() : nullptr;
    // Checked after the removal, so the end frame is the one that holds without the wizard's
    // animation. An end frame below 2 stops playback.
    if (timeline && timeline->workAreaEndFrame() < 2)
        timeline->stopPlayback();
    done(0);
}

void VAnimationWizard::showEvent(QShowEvent* event)
{
    // Paired with hideEvent(), which makes the same call with false, so the timeline is told both
    // when the wizard appears and when it disappears.
    if (VTimelineContext* timeline = wizardData.context ? wizardData.context->timeline() : nullptr)
        timeline->removeAnimationEdit(true);
    QDialog::showEvent(event);
}

void VAnimationWizard::hideEvent(QHideEvent* event)
{
    if (VTimelineContext* timeline = wizardData.context ? wizardData.context->timeline() : nullptr)
        timeline->removeAnimationEdit(false);
    QDialog::hideEvent(event);
}
