// The turntable page's output controls: size at the realtime aspect, format and quality, the
// iBooks viewport, the loading icon and the quality preview.
#include "VRenderVRWidget.h"

#include "VContext.h"
#include "VOutputThread.h"
#include "VPromptService.h"
#include "VQualityPreviewWindow.h"
#include "VRenderContext.h"
#include "VRenderPresetMenu.h"
#include "VRenderRecord.h"
#include "VVRSettings.h"
#include "tvkScene_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>

namespace
{

constexpr int kPngIndex = 1;
const QString kBuiltInLoadingIcon = QStringLiteral(":/res/VR/vs_logo.png");

void setViewport(VVRSettings& settings, int index)
{
    settings.viewport_width = index == 0 ? 2048 : 1024;
    settings.viewport_height = index == 0 ? 1536 : 768;
}

} // namespace

void VRenderVRWidget::viewportWidthChanged()
{
    takeTypedSize(VOutputSize::Width);
}

void VRenderVRWidget::viewportHeightChanged()
{
    takeTypedSize(VOutputSize::Height);
}

void VRenderVRWidget::takeTypedSize(VOutputSize::Side side)
{
    VOutputSize size{vr->width, vr->height, sizeLead};
    const QLineEdit* field = side == VOutputSize::Width ? widthField : heightField;
    size.type(side, field->text().toInt(), aspect, true);
    size.follow(aspect);
    sizeLead = size.lead;
    widthField->setText(QString::number(size.width));
    heightField->setText(QString::number(size.height));
    vrSettingChanged();
}

void VRenderVRWidget::update_resolution()
{
    // A realtime size with a zero keeps the previous aspect.
    aspect = realtimeAspect(context->renderContext(), aspect);
    setRenderSetting(context, &VRender_parm::height, nearestPixel(nextSettings().width / aspect));
    takeTypedSize(sizeLead);
}

void VRenderVRWidget::setQualitySliderRange(int maximum)
{
    disconnect(qualitySliderControl, &QSlider::valueChanged, this, &VRenderVRWidget::onQualitySliderChanged);
    qualitySliderControl->setRange(0, maximum);
    connect(qualitySliderControl, &QSlider::valueChanged, this, &VRenderVRWidget::onQualitySliderChanged);
}

void VRenderVRWidget::onVRFormatChanged(int index)
{
    if (index < 0)
        return;
    const bool png = index == kPngIndex;
    alphaCheck->setChecked(png);
    alphaCheck->setVisible(png);
    setRenderSetting(context, &VRender_parm::output_type, formats->itemData(index).toInt());
    setRenderSetting(context, &VRender_parm::alpha, png);
    const int typed = qualityField->text().toInt();
    if (png) {
        setQualitySliderRange(10);
        const QSignalBlocker block(qualitySliderControl);
        qualitySliderControl->setValue(typed / 10);
        qualityField->setText(QString::number(qualitySliderControl->value() * 10));
    } else {
        setQualitySliderRange(100);
        const QSignalBlocker block(qualitySliderControl);
        qualitySliderControl->setValue(typed);
    }
    vrSettingChanged();
}

void VRenderVRWidget::onVRFormatAlphaToggled(bool on)
{
    setRenderSetting(context, &VRender_parm::alpha, on);
}

void VRenderVRWidget::onQualitySliderChanged(int value)
{
    if (qualitySliderControl->maximum() == 10)
        value *= 10;
    qualityField->setText(QString::number(value));
    vr->quality = value;
}

void VRenderVRWidget::onQualityEditChanged()
{
    const int typed = qualityField->text().toInt();
    qualitySliderControl->setValue(qualitySliderControl->maximum() == 10 ? typed / 10 : typed);
}

void VRenderVRWidget::onVRIBooksWidgetChanged(int state)
{
    vr->iBooksWidget = state == Qt::Checked;
    if (vr->iBooksWidget)
        setViewport(*vr, iBooksResolution->currentIndex());
    vrSettingChanged();
}

void VRenderVRWidget::onVRIBooksResolutionChanged(int index)
{
    if (vr->iBooksWidget)
        setViewport(*vr, index);
}

void VRenderVRWidget::setLoadingIcon(const QString& path)
{
    if (path.isEmpty()) {
        setLoadingIcon(vr->loadingIcon.isEmpty() ? kBuiltInLoadingIcon : vr->loadingIcon);
        return;
    }
    if (path == kBuiltInLoadingIcon)
        loadingIconName->setText(tr("Default loading icon"));
    else
        loadingIconName->setText(QFontMetrics(loadingIconName->font()).elidedText(path, Qt::ElideLeft, 330));
    vr->loadingIcon = path;
    const QPixmap icon(path);
    loadingIconPreview->setPixmap(icon);
    loadingIconPreview->setVisible(!icon.isNull());
}

void VRenderVRWidget::loadingIconChooseClicked()
{
    const QString chosen = VPromptService::openFileName(this, tr("Select loading icon"), QDir::homePath(),
                                                        tr("Images (*.jpg *.png)"));
    if (!chosen.isEmpty())
        setLoadingIcon(chosen);
}

void VRenderVRWidget::loadingIconClearClicked()
{
    vr->loadingIcon.clear();
    setLoadingIcon(QString());
}

VRenderVRWidget::PreviewRenderer VRenderVRWidget::defaultPreviewRenderer(VContext* context)
{
    return [context](VRender_parm& preview) {
        tvkScene_manager* scenes = context->sceneManager();
        if (!scenes || !scenes->render_output(&preview))
            return false;
        // The output thread writes the file; the page waits for it with the events running.
        VOutputThread& thread = outputThread();
        QEventLoop waiting;
        QObject::connect(&thread, &QThread::finished, &waiting, &QEventLoop::quit);
        if (thread.isRunning())
            waiting.exec();
        return thread.ok;
    };
}

void VRenderVRWidget::qualityPreview()
{
    const QString extension =
        formats->currentIndex() == kPngIndex ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString fileName = QStringLiteral("preview.") + extension;
    VRender_parm still = nextSettings();
    still.render_folder = QDir::tempPath().toStdString();
    still.file_name = fileName.toStdString();
    still.job_scene.clear();
    still.frame_count = 1;
    // One still image in this process: no background render, no queue, no animation; the
    // turntable-job flag as a turntable frame has it.
    still.standalone = false;
    still.animation_rendering = false;
    still.add_to_queue = false;
    still.render_immediately = false;
    still.prepare_only = false;
    still.frames_output = true;
    still.output_driver = "qtgui";
    still.width = vr->width;
    still.height = vr->height;
    const QString imagePath = QDir(QDir::tempPath()).filePath(fileName);
    if (!previewRenderer || !previewRenderer(still) || !QFileInfo(imagePath).isFile()) {
        VPromptService::warning(tr("Failed to render the preview image."), this, tr("Preview Failed"));
        return;
    }
    VQualityPreviewWindow window(this, imagePath, extension, vr->quality, vr->hFrames * vr->vFrames);
    window.exec();
    if (window.quality() != vr->quality) {
        qualityField->setText(QString::number(window.quality()));
        onQualityEditChanged();
        vrSettingChanged();
    }
}
