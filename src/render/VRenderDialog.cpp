#include "VRenderDialog.h"

#include "LocalConnection.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VOutputNaming.h"
#include "VOutputThread.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VRenderMainTab.h"
#include "VRenderNetworkTab.h"
#include "VRenderPassesTab.h"
#include "VRenderQualityTab.h"
#include "VRenderQueueTab.h"
#include "VRenderRegionTab.h"
#include "VRenderVRWidget.h"
#include "VRenderRecord.h"
#include "VTimelineContext.h"
#include "VVRSettings.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const char kGeometryKey[] = "VRenderDialog.geometry";

} // namespace

VRenderDialog::VRenderDialog(QWidget* parent, VContext* context)
    : QDialog(parent), context(context ? context : VContext::instance())
{
    setWindowTitle(tr("Render options"));
    setWindowFlags(Qt::Tool);
    initRenderParm();
    buildPages();
    connectPages();
    list->setCurrentRow(OutputPage);
    restoreGeometry(QSettings().value(QLatin1String(kGeometryKey)).toByteArray());
}

VRenderDialog::~VRenderDialog()
{
    if (VRenderContext* render = context->renderContext())
        render->turntableSettings().save(render->currentApi());
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
    delete connection;
}

const VRender_parm& VRenderDialog::settings() const
{
    return renderSettings(context);
}

void VRenderDialog::initRenderParm()
{
    VRenderContext* render = context->renderContext();
    VFinalRenderContext* next = nextRender(context);
    if (!render || !next)
        return;
    if (!render->renderOutput())
        render->ensureOutput();
    if (!render->renderOutput())
        return;
    VRender_parm parm = settings();
    if (const VConfigurationContext* configuration = context->configuration())
        parm.render_folder = configuration->screenshotFolder.toStdString();
    if (parm.width == 0 || parm.height == 0) {
        parm.width = 800;
        parm.height = 600;
    }
    if (const VTimelineContext* timeline = context->timeline()) {
        parm.animation_begin_time = timeline->startTime();
        parm.animation_end_time = timeline->endTime();
    }
    parm.frame_count = 10;
    parm.first_frame = 0;
    parm.last_frame = 9;
    parm.frame_files = (QFileInfo(context->fileName()).baseName() + QStringLiteral(".%d.jpg")).toStdString();
    if (parm.region_sx < 0 || parm.region_sy < 0 || parm.region_ex < 0 || parm.region_ey < 0) {
        parm.region_sx = 20;
        parm.region_sy = 20;
        parm.region_ex = render->realtimeWidth() - 20;
        parm.region_ey = render->realtimeHeight() - 20;
    }
    if (tvkRT_api* api = render->currentApi()) {
        tvkRT_settings realtime{};
        if (api->get_settings(&realtime, tvkRT_settings_mask(RTSET_RAY_BOUNCES | RTSET_SHADOW_QUALITY), 0)) {
            parm.ray_bounces = std::max(parm.ray_bounces, realtime.ray_bounces);
            parm.shadow_quality = std::max(parm.shadow_quality, realtime.shadow_quality);
        }
    }
    // A name the user typed, kept by the scene, stays; so does the scene's own numbered name
    // until it is taken. Else the name is made from the record's format, the scene's name and
    // the image number, which moves on only past names already written.
    const bool typed = parm.file_name_typed && !parm.file_name.empty();
    parm.file_name_typed = typed;
    const QString kept = QString::fromStdString(parm.file_name);
    if (!typed)
        parm.file_name = context->fileName().toStdString();
    next->setSettings(parm);
    if (!typed)
        next->set(&VRender_parm::file_name,
                  freeOutputFileName(kept, QString::fromStdString(parm.render_folder)).toStdString());
}

void VRenderDialog::rebind()
{
    // The turntable settings live with the render context for the program: the new scene's
    // own replace the last scene's before any page shows them or a render stores them.
    if (VRenderContext* render = context->renderContext())
        render->turntableSettings().loadFrom(render->currentApi());
    initRenderParm();
    mainTab->rebind();
    qualityTab->rebind();
    regionTab->valuesUpdated();
    passesTab->refresh();
}

void VRenderDialog::unbind()
{
    mainTab->turntablePage()->unbind();
}

void VRenderDialog::buildPages()
{
    stack = new QStackedWidget(this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("VDarkListWidget"));
    list->setFixedWidth(100);
    list->setFrameShape(QFrame::Panel);
    list->setFrameShadow(QFrame::Raised);
    list->setSpacing(3);

    mainTab = new VRenderMainTab(context);
    qualityTab = new VRenderQualityTab(context);
    queueTab = createQueuePage();
    regionTab = new VRenderRegionTab(context);
    networkTab = createNetworkPage();
    passesTab = new VRenderPassesTab(context);
    const std::pair<QWidget*, const char*> pages[] = {{mainTab, "Output"},     {qualityTab, "Quality"},
                                                      {queueTab, "Queue"},     {regionTab, "Region"},
                                                      {networkTab, "Network"}, {passesTab, "Passes"}};
    for (const auto& [page, label] : pages) {
        stack->addWidget(page);
        auto* item = new QListWidgetItem(tr(label), list);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    mainTab->setNetworkAvailable(networkQueueInstalled());

    action = new QPushButton(tr("Render"), this);
    action->setObjectName(QStringLiteral("RenderAction"));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(5, 5, 5, 5);
    column->addWidget(stack);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    column->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(list);
    outer->addLayout(column);
}

void VRenderDialog::connectPages()
{
    connect(mainTab, &VRenderMainTab::renderingAction, this, &VRenderDialog::renderingAction);
    connect(mainTab, &VRenderMainTab::refreshRegion, regionTab, &VRenderRegionTab::valuesUpdated);
    connect(mainTab, &VRenderMainTab::renderMode, this, &VRenderDialog::renderMode);
    connect(action, &QPushButton::clicked, this, &VRenderDialog::actionClicked);
    connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    connect(list, &QListWidget::currentRowChanged, this, &VRenderDialog::setCurrentWidget);
    connect(&outputThread(), &VOutputThread::renderingDone, this, &VRenderDialog::renderingDone);
}

void VRenderDialog::setCurrentWidget(int index)
{
    if (index == QueuePage) {
        action->setText(tr("&Process queue"));
        return;
    }
    static const char* const texts[] = {"Render", "Render in background", "Add to queue", "Send to network"};
    const int mode = mainTab->currentRenderMode();
    action->setText(tr(mode >= 0 && mode < 4 ? texts[mode] : texts[0]));
}

void VRenderDialog::actionClicked()
{
    if (stack->currentIndex() == QueuePage)
        processQueue();
    else
        renderAction();
}

void VRenderDialog::renderAction()
{
    if (VRenderContext* render = context->renderContext())
        render->turntableSettings().save(render->currentApi());
    switch (mainTab->currentRenderMode()) {
    case VRenderMainTab::RenderHere:
        renderNow();
        break;
    case VRenderMainTab::Background:
        renderInBackground();
        break;
    case VRenderMainTab::AddToQueue:
        addToQueue();
        break;
    case VRenderMainTab::SendToNetwork:
        addNetworkJob(true);
        break;
    default:
        break;
    }
}

void VRenderDialog::renderMode(int mode, int oldMode)
{
    if (mode == VRenderMainTab::SendToNetwork) {
        action->setText(tr("Send to network"));
        if (qualityTab->isMaximumTime()) {
            VPromptService::warning(
                tr("The maximum time quality setting is not supported with network rendering.\n"
                   "Please go to the quality tab and change it before using the \"send to "
                   "network\" render mode."),
                this, tr("Change Quality Settings"));
            mainTab->setRenderMode(oldMode);
            return;
        }
        qualityTab->setMaximumTimeEnabled(false);
        return;
    }
    static const char* const texts[] = {"Render", "Render in background", "Add to queue"};
    action->setText(tr(mode >= 0 && mode < 3 ? texts[mode] : texts[0]));
    qualityTab->setMaximumTimeEnabled(true);
}

void VRenderDialog::renderingAction(bool on)
{
    context->setFinalRendering(on);
    startFinalRender(on);
}

void VRenderDialog::startFinalRender(bool on)
{
    // Re-shown so that the modality takes effect.
    const bool shown = isVisible();
    if (shown)
        hide();
    setWindowModality(on ? Qt::WindowModal : Qt::NonModal);
    setEnabled(!on);
    if (shown)
        show();
}

void VRenderDialog::timerEvent()
{
    // The keep-awake seam holds the machine from the start of a render to its end; there is
    // nothing to repeat.
}

void VRenderDialog::showVRSettings()
{
    list->setCurrentRow(OutputPage);
    mainTab->showVR();
    show();
}

void VRenderDialog::refreshVRSettings()
{
    mainTab->refreshVR();
}

bool VRenderDialog::renderVRNow()
{
    list->setCurrentRow(OutputPage);
    mainTab->showVR();
    const bool result = renderNow();
    mainTab->reloadOutputWidgets();
    return result;
}

void VRenderDialog::updateOutputName()
{
    // A name the user typed stays; a numbered one follows the scene's new name.
    if (VFinalRenderContext* next = nextRender(context); next && !next->fileNameTyped()) {
        const VRender_parm& parm = settings();
        const QString kept = QString::fromStdString(parm.file_name);
        const QString folder = QString::fromStdString(parm.render_folder);
        next->set(&VRender_parm::file_name, context->fileName().toStdString());
        next->set(&VRender_parm::file_name, freeOutputFileName(kept, folder).toStdString());
    }
    mainTab->refreshVR();
}

void VRenderDialog::closeEvent(QCloseEvent* event)
{
    if (context->finalRendering()) {
        event->ignore();
        return;
    }
    hide();
    event->accept();
}

void VRenderDialog::showEvent(QShowEvent* event)
{
    emit opened();
    if (settings().region_rendering)
        regionTab->showRegion(true);
    mainTab->refreshVR();
    QDialog::showEvent(event);
}

void VRenderDialog::hideEvent(QHideEvent* event)
{
    emit closed();
    regionTab->showRegion(false);
    QDialog::hideEvent(event);
}
