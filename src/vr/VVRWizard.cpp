/*
 * Walks the user through a stack of pages that edit the render context's turntable settings, then
 * hands over to the render host. Next, Back and Cancel first ask the current page, which can
 * refuse, and the page order depends on the turntable type. The camera is recorded when the wizard
 * is shown; Cancel puts it back, while other hides of the wizard turn the difference into one undo
 * step. Whichever comes first consumes the record, so the two never both apply.
 */
#include "VVRWizard.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VTurntableRenderHost.h"
#include "VUndo.h"
#include "VVRSettings.h"
#include "VVRWizardAnimationPage.h"
#include "VVRWizardCameraPage.h"
#include "VVRWizardFramesPage.h"
#include "VVRWizardModelWidget.h"
#include "VVRWizardRenderPage.h"
#include "VVRWizardStartPage.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QFrame>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace
{

constexpr const char* kGeometryKey = "VVRWizard.geometry";

QPushButton* wizardButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Enter on a focused button would press it: the wizard takes no keys.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Whether two cameras show the same view: where they stand, look and what they take in.
bool sameView(const VCameraRecord& a, const VCameraRecord& b)
{
    // The comparison is exact, so the slightest move counts as a change. The record's flags are
    // left out: a difference there alone is not a camera move.
    for (int axis = 0; axis < 3; ++axis)
        if (a.position[axis] != b.position[axis] || a.direction[axis] != b.direction[axis] ||
            a.up[axis] != b.up[axis])
            return false;
    return a.fieldOfView == b.fieldOfView && a.orthographic == b.orthographic && a.distance == b.distance;
}

} // namespace

VVRWizard::VVRWizard(QWidget* parent, VTurntableRenderHost* renderDialog, VContext* context)
    : QDialog(parent, Qt::Tool), context(context ? context : VContext::instance()), renderDialog(renderDialog)
{
    setWindowTitle(tr("VistrelVR Wizard"));
    heading = new QLabel(tr("Choose object to be used for VistrelVR center."), this);
    heading->setStyleSheet(QStringLiteral("QLabel { color: #82a7d4; font: 16px; }"));
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    stack = new QStackedWidget(this);

    cancelPush = wizardButton(tr("Cancel"), this);
    backPush = wizardButton(tr("Back"), this);
    nextPush = wizardButton(tr("Next"), this);
    renderOptionsPush = wizardButton(tr("Render Options"), this);
    renderOptionsPush->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelPush);
    buttons->addStretch();
    buttons->addWidget(backPush);
    buttons->addWidget(nextPush);
    buttons->addWidget(renderOptionsPush);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(divider);
    layout->addWidget(stack, 1);
    layout->addLayout(buttons);

    // insertWidget appends when the index is past the end, so a page inserted before its
    // lower-numbered neighbours would not end up at the index its constant names.
    stack->insertWidget(StartPage, new VVRWizardStartPage(this));
    stack->insertWidget(CenterPage, new VVRWizardModelWidget(this));
    stack->insertWidget(CameraPage, new VVRWizardCameraPage(this));
    stack->insertWidget(FramesPage, new VVRWizardFramesPage(this));
    stack->insertWidget(OutputPage, new VVRWizardRenderPage(this));
    stack->insertWidget(AnimationPage, new VVRWizardAnimationPage(this));

    connect(nextPush, &QPushButton::clicked, this, &VVRWizard::next);
    connect(backPush, &QPushButton::clicked, this, &VVRWizard::back);
    connect(cancelPush, &QPushButton::clicked, this, &VVRWizard::cancel);
    connect(renderOptionsPush, &QPushButton::clicked, this, &VVRWizard::renderSettingsButton);

    backPush->hide();
    // Next stays disabled until setNextEnabled is called or back() returns to the start page.
    nextWanted = false;
    nextPush->setEnabled(false);
    const QByteArray geometry = QSettings().value(QLatin1String(kGeometryKey)).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

VVRWizard::~VVRWizard()
{
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
    // The page shown hands back what it set on the view when it is hidden: here, while the
    // wizard is still whole, not from the base class's teardown. The wizard itself is not hidden:
    // the render dialog it would refresh may already be gone with the main window.
    if (QWidget* shown = stack->currentWidget())
        shown->hide();
}

VVRSettings& VVRWizard::settings() const
{
    return context->renderContext()->turntableSettings();
}

int VVRWizard::currentIndex() const
{
    return stack->currentIndex();
}

QWidget* VVRWizard::page(int index) const
{
    return stack->widget(index);
}

void VVRWizard::restart()
{
    stack->setCurrentIndex(StartPage);
    renderOptionsPush->hide();
    nextPush->setText(tr("Next"));
    backPush->hide();
}

void VVRWizard::setHeading(const QString& text)
{
    heading->setText(text);
}

// Keeps what the page asked for apart from what the button shows. A request made during a render
// is only remembered, and renderNow applies it afterwards.
void VVRWizard::setNextEnabled(bool enabled)
{
    nextWanted = enabled;
    nextPush->setEnabled(enabled && !rendering);
}

bool VVRWizard::renderNow()
{
    rendering = true;
    nextPush->setEnabled(false);
    // Without a render host nothing starts and the result is false, which makes next() show the
    // wizard again.
    const bool started = renderDialog && renderDialog->renderVRNow();
    rendering = false;
    nextPush->setEnabled(nextWanted);
    return started;
}

VVRWizardBackNextInf* VVRWizard::currentPage() const
{
    // Gives null for a page that does not implement the interface; next, back and cancel take that
    // as consent.
    return dynamic_cast<VVRWizardBackNextInf*>(stack->currentWidget());
}

int VVRWizard::activeCameraChildCount() const
{
    tvkScene_manager* scene = context->sceneManager();
    const VNode* camera = scene ? scene->active_camera() : nullptr;
    return camera ? int(camera->children.size()) : 0;
}

// Outside animation the pages follow one another by index, ending at OutputPage. For an animation
// the start page leads to CameraPage only when the active camera has no children, otherwise
// directly to AnimationPage, and from there to OutputPage.
int VVRWizard::indexAfter(int index) const
{
    if (settings().vrType != VVRSettings::Animation)
        return std::min(index + 1, int(OutputPage));
    if (index == AnimationPage)
        return OutputPage;
    if (index == StartPage)
        return activeCameraChildCount() == 0 ? CameraPage : AnimationPage;
    return AnimationPage;
}

// Mirrors indexAfter, and must be changed along with it. The child count is read anew on each
// call, so Back from AnimationPage follows the camera's present state, not the path taken forward.
int VVRWizard::indexBefore(int index) const
{
    if (settings().vrType != VVRSettings::Animation)
        return std::max(index - 1, int(StartPage));
    if (index == OutputPage)
        return AnimationPage;
    if (index == AnimationPage)
        return activeCameraChildCount() == 0 ? CameraPage : StartPage;
    return StartPage;
}

void VVRWizard::showIndex(int index)
{
    stack->setCurrentIndex(index);
    backPush->setVisible(index > StartPage);
    renderOptionsPush->setVisible(index == OutputPage);
    nextPush->setText(index == OutputPage ? tr("Render Now") : tr("Next"));
}

bool VVRWizard::refuseName()
{
    // The simplified copy serves only the emptiness test, so that a name made of spaces is refused
    // too; the stored name is left as typed and is what the next check examines.
    const QString name = settings().name.simplified();
    if (name.isEmpty()) {
        VPromptService::warning(tr("Please specify a name."), this, tr("VistrelVR Wizard"));
        return true;
    }
    // The name becomes a folder that is later emptied, deleted and uploaded.
    if (!VVRSettings::isSafeName(settings().name)) {
        VPromptService::warning(
            tr("The name may not contain \"/\" or \"\\\" and may not be \".\" or \"..\"."), this,
            tr("VistrelVR Wizard"));
        return true;
    }
    return false;
}

void VVRWizard::unlockCamera()
{
    if (VCameraContext* camera = context->camera())
        camera->setLocked(false);
}

void VVRWizard::next()
{
    VRenderContext* render = context->renderContext();
    settings().save(render->currentApi());
    if (VVRWizardBackNextInf* page = currentPage(); page && !page->onNext())
        return;
    const int index = stack->currentIndex();
    if (index == OutputPage) {
        if (refuseName())
            return;
        // Hiding runs hideEvent at once, so the camera move is committed and the host refreshed
        // before the render begins.
        done(1);
        settings().vr_enabled = true;
        const bool started = renderNow();
        unlockCamera();
        // That hide used up the recorded camera; showing the wizard again records the current view
        // as the new opening one.
        if (!started)
            show();
    }
    showIndex(indexAfter(index));
}

void VVRWizard::back()
{
    if (VVRWizardBackNextInf* page = currentPage(); page && !page->onBack())
        return;
    const int index = indexBefore(stack->currentIndex());
    backPush->setVisible(index > StartPage);
    stack->setCurrentIndex(index);
    if (index == StartPage) {
        // The start page can be left again without a new choice, even if a later page had disabled
        // Next.
        nextWanted = true;
        nextPush->setEnabled(!rendering);
    }
    renderOptionsPush->setVisible(index == OutputPage);
    nextPush->setText(index == OutputPage ? tr("Render Now") : tr("Next"));
}

void VVRWizard::cancel()
{
    if (VVRWizardBackNextInf* page = currentPage(); page && !page->onCancel())
        return;
    unlockCamera();
    // Must precede done(), whose hide would otherwise commit the move as an undo step. Restoring
    // empties the record, so hideEvent then finds nothing to commit.
    restoreOpeningCamera();
    done(0);
}

void VVRWizard::recordOpeningCamera()
{
    // The first view is kept until it is restored or committed, so showing the wizard again after
    // a minimise does not replace it.
    if (openingCamera)
        return;
    if (VCameraContext* camera = context->camera())
        openingCamera = camera->record();
}

void VVRWizard::restoreOpeningCamera()
{
    const std::optional<VCameraRecord> opening = std::exchange(openingCamera, std::nullopt);
    VCameraContext* camera = context->camera();
    if (!opening || !camera || sameView(camera->record(), *opening))
        return;
    // Putting the camera back is no step of its own, even where camera moves are undoable.
    VUndo* undo = context->undo();
    // The earlier state is remembered because the stack may already be blocked by someone else;
    // simply unblocking it at the end would lift that block.
    const bool wasBlocked = undo && undo->undoStack()->blocked();
    if (undo)
        undo->undoStack()->setBlocked(true);
    VCameraRecord restored = *opening;
    // Only the view goes back; the flags keep their current values.
    restored.flags = camera->record().flags;
    camera->setCameraRecord(restored);
    if (undo)
        undo->undoStack()->setBlocked(wasBlocked);
}

void VVRWizard::commitCameraMove()
{
    const std::optional<VCameraRecord> opening = std::exchange(openingCamera, std::nullopt);
    VCameraContext* camera = context->camera();
    if (!opening || !camera || sameView(camera->record(), *opening))
        return;
    if (VUndo* undo = context->undo()) {
        undo->beginGroup();
        VUndo_elem* element = undo->push(UndoCamera, -1, nullptr);
        // The element carries the view from before the wizard, so one undo reverts all camera
        // moves made in it. An unchanged view returned above and leaves no empty step.
        element->camera = *opening;
        element->camera.flags = camera->record().flags;
        undo->endGroup();
    }
    if (tvkRT_api* api = context->realtimeApi())
        api->check_modified(false, true);
}

void VVRWizard::renderSettingsButton()
{
    settings().name_of_div = QStringLiteral("VistrelVR");
    // Goes through hideEvent, so the camera move is committed and the host refreshed before its
    // settings are shown.
    hide();
    if (renderDialog)
        renderDialog->showVRSettings();
    unlockCamera();
}

// Not calling the base class keeps QDialog from closing on Escape or pressing a button on Enter.
// Keys that a focused child handles itself do not come here.
void VVRWizard::keyPressEvent(QKeyEvent* event)
{
    (void)event;
}

void VVRWizard::showEvent(QShowEvent* event)
{
    // Recorded before the signal, so that a listener moving the camera cannot change what Cancel
    // returns to.
    recordOpeningCamera();
    emit opened();
    QDialog::showEvent(event);
}

void VVRWizard::hideEvent(QHideEvent* event)
{
    emit closed();
    if (renderDialog)
        renderDialog->refreshVRSettings();
    unlockCamera();
    // A window system's hide (the main window minimised) does not end the wizard.
    if (!event->spontaneous())
        commitCameraMove();
    QDialog::hideEvent(event);
}
