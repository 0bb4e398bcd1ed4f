/*
 * Builds a row of render and camera controls and keeps them in step with the engine, the camera
 * and the configuration. Clicks go out to the render and camera contexts, and signals of those
 * contexts come back to set the buttons, so a change made elsewhere shows here too. The
 * constructor makes the widgets; connectSignals() must follow once the context has its render and
 * camera objects. sceneReset() and refreshSettings() reload states that depend on the scene, among
 * them the button for returning to a linked application.
 */
#include "VOptionsToolBar.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDesktopWindows.h"
#include "VPreviousNextWidget.h"
#include "VRenderContext.h"
#include "tvkScene_manager.h"
#include "defs/tvk_options.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "scene/tvk_scene.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{

// The pictures differ by file name ending. Without the active one, a checked button has no picture
// of its own and Qt falls back on the others.
QIcon pictureIcon(const QString& stem, bool withActive)
{
    QIcon icon;
    icon.addPixmap(QPixmap(stem + QStringLiteral("_inactive.png")), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(stem + QStringLiteral("_hover.png")), QIcon::Active, QIcon::Off);
    if (withActive)
        icon.addPixmap(QPixmap(stem + QStringLiteral("_active.png")), QIcon::Normal, QIcon::On);
    return icon;
}

QWidget* fixedSpacer()
{
    auto* spacer = new QWidget;
    spacer->setFixedSize(10, 10);
    return spacer;
}

} // namespace

VOptionsToolBar::VOptionsToolBar(VContext* owner, int coreCount)
    : context(owner), desktopWindows(VDesktopWindows::createDefault())
{
    setObjectName(QStringLiteral("OptionsToolBar"));
    setWindowTitle(tr("Options toolbar"));
    addCoresList(coreCount);
    pauseButton = addPictureButton("pause_icon", true, QT_TR_NOOP("Pause Render"), true);
    addSeparator();
    auto* sceneSets = new VPreviousNextWidget(":ui/toolbar/sceneset_icon_inactive.png");
    sceneSets->setToolTip(tr("Previous / Next Scene Set"));
    connect(sceneSets, &VPreviousNextWidget::previousClicked, this, &VOptionsToolBar::previousSceneSet);
    connect(sceneSets, &VPreviousNextWidget::nextClicked, this, &VOptionsToolBar::nextSceneSet);
    addWidget(sceneSets);
    addSeparator();
    auto* cameras = new VPreviousNextWidget(":ui/toolbar/next_camera_icon_inactive.png");
    cameras->setToolTip(tr("Previous / Next Camera"));
    connect(cameras, &VPreviousNextWidget::previousClicked, this, &VOptionsToolBar::previousCamera);
    connect(cameras, &VPreviousNextWidget::nextClicked, this, &VOptionsToolBar::nextCamera);
    addWidget(cameras);
    addCameraControls();
    addPerspectiveControls();
    addEditorButtons();
}

VOptionsToolBar::~VOptionsToolBar()
{
    // The group was made without a parent, so it is deleted here; the buttons in it belong to the
    // toolbar.
    delete cameraModeGroup;
}

// The tooltip arrives as the untranslated text marked with QT_TR_NOOP and is translated here.
// addWidget() makes the toolbar the button's owner.
QToolButton* VOptionsToolBar::addPictureButton(const char* stem, bool withActive, const char* tooltip,
                                               bool checkable)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("OptionsToolBar"));
    button->setIcon(pictureIcon(QStringLiteral(":ui/toolbar/") + QLatin1String(stem), withActive));
    button->setToolTip(tr(tooltip));
    button->setCheckable(checkable);
    addWidget(button);
    return button;
}

// ---------------------------------------------------------------- building

QList<int> VOptionsToolBar::coreCounts(int n)
{
    if (n <= 1)
        return {1};
    if (n == 2)
        return {2};
    // The set sorts the counts and drops duplicates. For n = 16 the eighths are 2, 4, 6 and so on
    // to 14, which with 2, n - 2 and n gives 2 to 16 in steps of 2. For n = 3 the candidates are
    // 0, 1, 2 and 3, and the list is 2 and 3.
    std::set<int> counts{2, n - 2, n};
    for (int k = 1; k < 8; ++k)
        counts.insert(k * n / 8);
    counts.erase(0);
    counts.erase(1);
    return QList<int>(counts.begin(), counts.end());
}

void VOptionsToolBar::addCoresList(int coreCount)
{
    addWidget(new QLabel(QStringLiteral(" ") + tr("CPU") + QStringLiteral("    ")));
    coresCombo = new QComboBox;
    const int n = std::max(coreCount, 1);
    for (int count : coreCounts(n)) {
        QString text;
        if (n == 1)
            text = tr("Single Core");
        else if (n == 2)
            text = tr("All Cores");
        else if (count == n)
            text = tr("All %1 Cores").arg(count);
        else
            text = tr("%1 Cores").arg(count);
        // The count travels as item data: coresSelected() reads it and sceneReset() searches for
        // it, so the translated text can change freely.
        coresCombo->addItem(text, count);
    }
    coresCombo->setCurrentIndex(0);
    addWidget(coresCombo);
}

void VOptionsToolBar::addCameraControls()
{
    cameraLockButton = addPictureButton("camera_lock_icon", true, QT_TR_NOOP("Lock Camera"), true);
    addSeparator();
    cameraModeGroup = new QButtonGroup;
    cameraModeGroup->setExclusive(true);
    const struct {
        const char* stem;
        const char* tooltip;
        int id;
    } modes[] = {{"tumble_icon", QT_TR_NOOP("Tumble Camera"), CameraTumble},
                 {"pan_icon", QT_TR_NOOP("Pan Camera"), CameraPan},
                 {"dolly_icon", QT_TR_NOOP("Dolly Camera"), CameraDolly}};
    for (const auto& mode : modes) {
        QToolButton* button = addPictureButton(mode.stem, true, mode.tooltip, true);
        // The button's id is the camera move mode itself; cameraLeftButtomMode() casts it back,
        // and cameraLeftButtomModeUpdated() finds the button by it.
        cameraModeGroup->addButton(button, mode.id);
    }
    cameraModeGroup->button(CameraTumble)->setChecked(true);
    addSeparator();
}

void VOptionsToolBar::addPerspectiveControls()
{
    addWidget(fixedSpacer());
    addWidget(new QLabel(tr("Persp.") + QStringLiteral("  ")));
    perspectiveSlider = new QSlider(Qt::Horizontal);
    perspectiveSlider->setToolTip(tr("Perspective"));
    perspectiveSlider->setObjectName(QStringLiteral("VIntegerSlider"));
    perspectiveSlider->setFixedWidth(80);
    // The slider holds whole numbers, while the field beside it takes one decimal; both cover 5 to
    // 200, and the two ranges must be changed together.
    perspectiveSlider->setRange(5, 200);
    perspectiveSlider->setSingleStep(5);
    addWidget(perspectiveSlider);
    addWidget(fixedSpacer());
    perspectiveEdit = new QLineEdit;
    perspectiveEdit->setToolTip(tr("Perspective"));
    perspectiveEdit->setFixedWidth(40);
    perspectiveEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    perspectiveEdit->setValidator(new QDoubleValidator(5.0, 200.0, 1, perspectiveEdit));
    addWidget(perspectiveEdit);
    addSeparator();
}

void VOptionsToolBar::addEditorButtons()
{
    materialTemplateButton =
        addPictureButton("material_template_icon", false, QT_TR_NOOP("Material Template"), false);
    connect(materialTemplateButton, &QToolButton::clicked, this, &VOptionsToolBar::showMaterialTemplate);
    addSeparator();
    hdriEditorButton = addPictureButton("edit_hdri_icon", true, QT_TR_NOOP("HDRI Editor"), false);
    addSeparator();
    nurbsButton = addPictureButton("nurbs_icon", true, QT_TR_NOOP("NURBS Mode"), true);
    addSeparator();
    performanceButton = addPictureButton("performance_mode_icon", true, QT_TR_NOOP("Performance Mode"), true);
    vrButton = addPictureButton("vr_wizard_icon", false, QT_TR_NOOP("VistrelVR"), false);
    vrButton->setObjectName(QStringLiteral("VistrelVR"));
    vrButton->setText(QStringLiteral("VistrelVR"));
    vrButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(vrButton, &QToolButton::clicked, this, &VOptionsToolBar::vr);
    linkButton = new QToolButton;
    linkButton->setObjectName(QStringLiteral("OptionsToolBar"));
    linkButton->setIcon(pictureIcon(QStringLiteral(":ui/toolbar/back_to_cad_icon"), false));
    linkButton->setToolTip(tr("Return to link application"));
    linkButton->setEnabled(false);
    // A widget in a toolbar is shown and hidden through the action that addWidget() returns, which
    // is why the action is kept beside the button.
    linkAction = addWidget(linkButton);
    linkAction->setVisible(false);
}

// Must be called once: a second call would double the connections. The render and camera objects
// are used without a null check, so the context must have them by then.
void VOptionsToolBar::connectSignals()
{
    VRenderContext* render = context->renderContext();
    VCameraContext* camera = context->camera();
    // activated() comes from the user's choice and not from setCurrentIndex(), so sceneReset() can
    // show the stored count without sending it to the engine.
    connect(coresCombo, &QComboBox::activated, this, &VOptionsToolBar::coresSelected);
    // clicked() is not emitted by setChecked(). The button can therefore follow the render
    // context's signal without sending the state back, and the same holds for the performance and
    // NURBS buttons below.
    connect(pauseButton, &QToolButton::clicked, render, &VRenderContext::setRenderPaused);
    connect(render, &VRenderContext::renderPaused, this, &VOptionsToolBar::renderPausedToggled);
    connect(cameraLockButton, &QToolButton::clicked, this, &VOptionsToolBar::cameraLockClicked);
    connect(cameraModeGroup, &QButtonGroup::idClicked, this, &VOptionsToolBar::cameraLeftButtomMode);
    connect(camera, &VCameraContext::cameraLeftButtonMode, this,
            &VOptionsToolBar::cameraLeftButtomModeUpdated);
    connect(camera, &VCameraContext::cameraUpdated, this, &VOptionsToolBar::cameraUpdated);
    // Unlike clicked(), valueChanged() also fires when code sets the value, so code that moves the
    // slider blocks its signals first.
    connect(perspectiveSlider, &QSlider::valueChanged, this, &VOptionsToolBar::perspectiveSliderUpdated);
    connect(perspectiveEdit, &QLineEdit::editingFinished, this, &VOptionsToolBar::perspectiveEditUpdated);
    connect(performanceButton, &QToolButton::clicked, this, &VOptionsToolBar::performanceModeClicked);
    connect(render, &VRenderContext::performanceModeChanged, performanceButton, &QToolButton::setChecked);
    connect(nurbsButton, &QToolButton::clicked, render, &VRenderContext::setNURBSRendering);
    connect(render, &VRenderContext::NURBSRendering, nurbsButton, &QToolButton::setChecked);
    connect(linkButton, &QToolButton::clicked, this, &VOptionsToolBar::raiseLinkApplication);
    connect(hdriEditorButton, &QToolButton::clicked, this, &VOptionsToolBar::showHDRIEditor);
    connect(context, &VContext::newScene, this, &VOptionsToolBar::sceneReset);
}

// Takes ownership and replaces the default made in the constructor. Null is accepted:
// raiseLinkApplication() then does nothing.
void VOptionsToolBar::setDesktopWindows(std::unique_ptr<VDesktopWindows> windows)
{
    desktopWindows = std::move(windows);
}

VConfigurationContext* VOptionsToolBar::config() const
{
    return context->configuration();
}

// ---------------------------------------------------------------- render state

void VOptionsToolBar::coresSelected(int index)
{
    VRenderContext* render = context->renderContext();
    const int cores = coresCombo->itemData(index).toInt();
    if (cores < 1) {
        render->setRenderPaused(true);
        return;
    }
    // Choosing a number of cores also resumes a paused render. The count then goes to the engine
    // and into the configuration, from which sceneReset() takes it again.
    render->setRenderPaused(false);
    if (tvkRT_api* api = context->realtimeApi()) {
        tvkRT_settings settings{};
        settings.extra.i = cores;
        api->set_settings(&settings, RTSET_EXTRA, RTX_THREADS);
    }
    if (VConfigurationContext* configuration = config())
        configuration->set(&VConfigurationContext::coresToUse, cores);
}

void VOptionsToolBar::renderPausedToggled()
{
    // The state is read back from the render context, so button and list follow it whoever caused
    // the pause; the list is disabled while paused.
    const bool paused = context->renderContext()->isPaused();
    pauseButton->setChecked(paused);
    coresCombo->setEnabled(!paused);
}

void VOptionsToolBar::performanceModeClicked(bool checked)
{
    context->renderContext()->setPerformanceMode(checked);
}

void VOptionsToolBar::sceneReset()
{
    performanceButton->setChecked(false);
    if (tvkRT_api* api = context->realtimeApi()) {
        tvkRT_settings settings{};
        // The NURBS state is asked of the engine for the new scene, and without an engine the
        // button stays as it was.
        api->get_settings(&settings, RTSET_EXTRA, RTX_NURBS);
        nurbsButton->setChecked(settings.extra.b != 0);
    }
    const VConfigurationContext* configuration = config();
    if (!configuration)
        return;
    const int stored = configuration->coresToUse;
    const int existing = coresCombo->findData(stored);
    if (existing >= 0) {
        coresCombo->setCurrentIndex(existing);
        return;
    }
    for (int i = 0; i < coresCombo->count(); ++i) {
        if (coresCombo->itemData(i).toInt() > stored) {
            coresCombo->insertItem(i, tr("%1 Cores").arg(stored), stored);
            return;
        }
    }
}

// ---------------------------------------------------------------- camera

void VOptionsToolBar::cameraLockClicked(bool checked)
{
    context->camera()->setLocked(checked);
}

void VOptionsToolBar::cameraLeftButtomMode(int id)
{
    context->camera()->setCameraLeftButtonMode(VCameraMoveMode(id));
}

void VOptionsToolBar::cameraLeftButtomModeUpdated(VCameraMoveMode mode)
{
    // Mirrors the camera's mode on the buttons while the group stays silent. A mode that has no
    // button leaves the checks as they are.
    const QSignalBlocker blocker(cameraModeGroup);
    if (QAbstractButton* button = cameraModeGroup->button(mode))
        button->setChecked(true);
}

void VOptionsToolBar::cameraUpdated()
{
    const VCameraContext* camera = context->camera();
    const float focal = camera->focalLength();
    {
        // A focal length of 49.6 puts the slider at 50. Without the blocker,
        // perspectiveSliderUpdated() would send that 50 back to the camera and the fraction would
        // be lost.
        const QSignalBlocker blocker(perspectiveSlider);
        perspectiveSlider->setValue(int(std::lround(focal)));
    }
    // The text follows the system locale, so 49.6 appears as 49,6 where the comma is the decimal
    // sign; perspectiveEditUpdated() reads it with the same locale.
    perspectiveEdit->setText(QLocale::system().toString(focal, 'f', 1));
    const bool locked = camera->isLocked();
    perspectiveSlider->setEnabled(!locked);
    perspectiveEdit->setEnabled(!locked);
    // The lock button itself stays enabled, so that the camera can be unlocked again.
    for (QAbstractButton* button : cameraModeGroup->buttons())
        button->setEnabled(!locked);
    cameraLockButton->setChecked(locked);
    cameraLockButton->setToolTip(locked ? tr("Unlock Camera") : tr("Lock Camera"));
}

void VOptionsToolBar::perspectiveEditUpdated()
{
    bool ok = false;
    // The system locale is tried first, then the C locale, so a number typed with a decimal point
    // is still read where the comma is usual. Text that neither can read changes nothing.
    double value = QLocale::system().toDouble(perspectiveEdit->text(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(perspectiveEdit->text(), &ok);
    if (!ok)
        return;
    {
        // The slider takes the rounded value silently, and the camera gets the exact one: a typed
        // 49.6 shows as 50 on the slider and reaches the camera as 49.6.
        const QSignalBlocker blocker(perspectiveSlider);
        perspectiveSlider->setValue(int(std::lround(value)));
    }
    context->camera()->setFocalLengthKeepFraming(float(value));
}

void VOptionsToolBar::perspectiveSliderUpdated(int val)
{
    // setText() does not emit editingFinished(), so the field follows the slider without calling
    // perspectiveEditUpdated().
    perspectiveEdit->setText(QString::number(val));
    context->camera()->setFocalLengthKeepFraming(float(val));
}

// ---------------------------------------------------------------- linked application

bool VOptionsToolBar::parseLinkText(const QByteArray& text, QString& name, long& processId)
{
    // Only the first 255 characters count.
    const QByteArray kept = text.left(255);
    // The last comma divides name and process id, so the name may hold commas itself: "A,B,0x10"
    // gives the name "A,B" and the id 16.
    const qsizetype comma = kept.lastIndexOf(',');
    if (comma < 0)
        return false;
    const QByteArray number = kept.mid(comma + 1);
    // Base 0 lets the prefix decide: 0x means hexadecimal, a leading 0 octal, anything else
    // decimal. Text without a number gives 0, which is refused as an id.
    processId = std::strtol(number.constData(), nullptr, 0);
    if (processId == 0)
        return false;
    name = QString::fromLatin1(kept.left(comma));
    return true;
}

QByteArray VOptionsToolBar::readLinkText() const
{
    // A reader that has been set takes the place of the scene's options. Without an engine, a
    // scene or options the result is empty, which parseLinkText() refuses for lack of a comma.
    if (linkTextReader)
        return linkTextReader();
    tvkRT_api* api = context->realtimeApi();
    tvkScene* scene = api ? api->scene() : nullptr;
    const auto* options = scene ? static_cast<const tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    return options ? QByteArray::fromStdString(options->link_application) : QByteArray();
}

// Brings the NURBS button and the link button in line with the present scene. The main window
// calls it after the start-up imports, when the scene's contents are known.
void VOptionsToolBar::refreshSettings()
{
    VRenderContext* render = context->renderContext();
    if (!render || !context->realtimeApi())
        return;
    const tvkScene_manager* scene = context->sceneManager();
    if (scene && scene->special_count() != 0) {
        nurbsButton->setEnabled(true);
    } else {
        // Unchecking here does not emit clicked(), so only the button changes and the render
        // context is not told.
        nurbsButton->setChecked(false);
        nurbsButton->setEnabled(false);
    }
    QString name;
    long processId = 0;
    if (parseLinkText(readLinkText(), name, processId)) {
        showLinkApplication(name);
    } else {
        linkButton->setEnabled(false);
        linkAction->setVisible(false);
    }
}

// Shows the button with the application's name. Names in the table get a picture of their own on
// an exact match, including case; others keep the general one.
void VOptionsToolBar::showLinkApplication(const QString& name)
{
    linkButton->setToolTip(QStringLiteral("Return to %1").arg(name));
    const struct {
        const char* name;
        const char* stem;
    } known[] = {{"ZBrush", "zbrush_icon"}, {"IronCAD", "ironcad_icon"}, {"SolidEdge", "solidedge_icon"}};
    QIcon icon = pictureIcon(QStringLiteral(":ui/toolbar/back_to_cad_icon"), false);
    for (const auto& application : known) {
        if (name == QLatin1String(application.name))
            icon = pictureIcon(
                QStringLiteral(":ui/toolbar/link_applications/") + QLatin1String(application.stem), true);
    }
    linkButton->setIcon(icon);
    linkButton->setEnabled(true);
    linkAction->setVisible(true);
}

void VOptionsToolBar::raiseLinkApplication(bool)
{
    QString name;
    long processId = 0;
    // The text is read and parsed afresh at the click, so the process id is the one the scene
    // holds now and not the one from the last refreshSettings().
    if (parseLinkText(readLinkText(), name, processId) && desktopWindows)
        desktopWindows->raiseProcess(processId);
}
