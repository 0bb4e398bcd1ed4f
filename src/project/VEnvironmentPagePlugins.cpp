// The environment page's link to HDR editor plug-ins: which plug-ins are offered, what an
// opened plug-in is told, how loaded plug-ins hear of environment changes, and how the page
// takes in their live pixels and finished files. Also the environment preview.
#include "VEnvironmentPage.h"

#include "VContext.h"
#include "VContextServices.h"
#include "VDoubleEdit.h"
#include "VDoubleSliderEdit.h"
#include "VHDRPluginInterface.h"
#include "VImageScale.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginHdrImage.h"
#include "VPluginInfo.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VToneTable.h"
#include "VToolTipWrapper.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QToolButton>

#include <cmath>

namespace
{

// Environment plug-ins edit or make HDR images.
constexpr int32_t kHdrPluginType = PluginTypeEnvironment;

// The cast gives null for a plug-in object that does not implement the HDR interface, and for a
// null pointer. Callers must test the result before using it.
VHDRPluginInterface* hdrInterface(VPluginInterface* plugin)
{
    return qobject_cast<VHDRPluginInterface*>(plugin);
}

// What a plug-in that does not load makes the user see, by its title.
void reportLoadFailure(const QString& title)
{
    // Only these two titles, matched exactly, bring up a message. A plug-in with another title
    // fails without one.
    if (title == QLatin1String("HDR Light Studio"))
        VContextServices::current().critical(
            VEnvironmentPage::tr("Error Loading HDR Light Studio"),
            VEnvironmentPage::tr("An error occurred loading the HDR Light studio, please reinstall HDRLS"));
    else if (title == QLatin1String("HDRI Editor"))
        VContextServices::current().critical(
            VEnvironmentPage::tr("Error Loading HDRI Editor"),
            VEnvironmentPage::tr(
                "An error occurred loading the HDRI editor. Please restart Vistrel to see if this "
                "resolves the problem. If the problem persists, please contact Tarvik."));
}

} // namespace

// Scales an image size down or up to preview size while keeping its shape. A 1024 x 512 image has
// ratio 0.5 and gives 256 x 128; a 512 x 1024 image has ratio 2 and gives 64 x 128; a square one
// gives 256 x 256. The width must not be zero, because it is the divisor.
QSize VEnvironmentPage::livePreviewSizeFor(int width, int height)
{
    const float ratio = float(height) / float(width);
    if (ratio > 1.0f)
        return QSize(int(128.0f / ratio), 128);
    return QSize(256, int(256.0f * ratio));
}

// ---------------------------------------------------------------- offering plug-ins

QList<VPlugin*> VEnvironmentPage::scanHdrPlugins()
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return {};
    // Loading comes before the query, so plug-ins found by this scan are in the list. The result
    // is also kept in hdrPlugins, which is where openHDRPlugin() looks for a title. Without a
    // plug-in context that member stays as it was.
    plugins->loadPlugins();
    hdrPlugins = plugins->pluginsOfType(kHdrPluginType, true);
    return hdrPlugins;
}

// Each action's text is the plug-in's description, and that text is the key openHDRPlugin()
// searches by. The two must stay the same string, or the choice finds no plug-in.
void VEnvironmentPage::editPopupMenu()
{
    QMenu menu;
    for (VPlugin* plugin : scanHdrPlugins())
        if (plugin->isEnabled())
            menu.addAction(plugin->description());
    const QList<QAction*> choices = menu.actions();
    if (choices.isEmpty())
        return;
    // A single choice opens directly without showing a menu. exec() returns null when the user
    // dismisses the menu. The actions belong to the local menu, so the chosen text has to be used
    // before this method returns.
    QAction* chosen =
        choices.size() == 1 ? choices.first() : menu.exec(hdri->mapToGlobal(hdri->rect().bottomLeft()));
    if (chosen)
        openHDRPlugin(chosen->text());
}

void VEnvironmentPage::showHDREditor()
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    // Takes the list the plug-in context already has and runs the slower scan only when that list
    // is empty.
    hdrPlugins = plugins->pluginsOfType(kHdrPluginType, true);
    if (hdrPlugins.isEmpty())
        hdrPlugins = scanHdrPlugins();
    openHDRPlugin(tr("HDRI Editor"));
}

// ---------------------------------------------------------------- opening a plug-in

void VEnvironmentPage::openHDRPlugin(const QString& title)
{
    // Override cursors form a stack in Qt, so this call needs exactly one restoreOverrideCursor()
    // on each way out: the early return after a failed load and the normal end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (VPlugin* plugin : hdrPlugins) {
        if (!plugin->isEnabled() || plugin->description() != title)
            continue;
        VPluginInterface* target = plugin->instance();
        if (!target)
            continue;
        // Drops the page's connections from an earlier opening. connectPlugin() makes them again
        // below; without this step each signal would reach its slot twice after a second opening.
        disconnect(target, nullptr, this, nullptr);
        // Climbs up to four parents from the page to find the window the plug-in should belong to.
        // With fewer than four ancestors the walk ends at null, and null is what the plug-in
        // receives.
        QObject* owner = this;
        for (int level = 0; level < 4 && owner; ++level)
            owner = owner->parent();
        target->setValue(VPluginInterface::SetParentWindow, owner);

        if (!plugin->isLoaded()) {
            // Disabled for good: the state goes into the configuration.
            plugin->disable();
            if (VPluginContext* plugins = context->plugins())
                plugins->storeSettings();
            // The cursor is restored before the message, so the user does not answer it under a
            // wait cursor.
            QApplication::restoreOverrideCursor();
            reportLoadFailure(target->description());
            return;
        }
        plugin->openWindow();
        tvkRT_api* api = context->realtimeApi();
        // Zero-initialised because the engine may be absent. In that case plugin_data is null and
        // the test below skips it, and the plug-in is given zero for image gamma and brightness.
        tvkRT_settings engine{};
        if (api)
            api->get_settings(&engine, tvkRT_settings_mask(RTSET_IMAGE_ADJUST | RTSET_PLUGIN_DATA), RTX_NONE);
        VHDRPluginInterface* editor = hdrInterface(target);
        if (editor && engine.plugin_data && *engine.plugin_data)
            editor->setPluginData(QString::fromLocal8Bit(engine.plugin_data));

        // setValue() takes untyped pointers, so each value needs an object of the type its key
        // stands for. The scale, the path and the engine settings are locals that end with this
        // loop pass, while the two environment pointers lead into the page's own edited settings.
        // The API pointer is passed as it is and may be null.
        float scale = float(devicePixelRatioF());
        QString path = QDir::toNativeSeparators(resolveEnvironmentPath(
            context->renderContext() ? context->renderContext()->environmentImage() : QString()));
        target->setValue(VPluginInterface::SetEnvironmentGamma, &edited->environment_gamma);
        target->setValue(VPluginInterface::SetEnvironmentBrightness, &edited->environment_brightness);
        target->setValue(VPluginInterface::SetImageGamma, &engine.gamma);
        target->setValue(VPluginInterface::SetImageBrightness, &engine.brightness);
        target->setValue(VPluginInterface::SetBackingScaleFactor, &scale);
        target->setValue(VPluginInterface::SetRenderApi, api);
        target->setValue(VPluginInterface::SetEnvironmentPath, &path);
        // Connecting comes last, so signals the plug-in sends while it opens and takes in these
        // values do not reach the page's slots.
        if (editor)
            connectPlugin(editor, plugin);
        // Dropping the old live image makes the next onHDRPluginUpdate() create a new one, even if
        // the pixels have the same size as before.
        releasePluginImage();
    }
    QApplication::restoreOverrideCursor();
}

// Callers must first disconnect the plug-in from this page, because the plain connects here would
// otherwise add a second delivery of each signal. That disconnect leaves the link to the handle
// alone, since its receiver is a different object.
void VEnvironmentPage::connectPlugin(VHDRPluginInterface* plugin, VPlugin* handle)
{
    connect(plugin, &VHDRPluginInterface::onUpdate, this, &VEnvironmentPage::onHDRPluginUpdate);
    connect(plugin, &VHDRPluginInterface::onFileUpdate, this, &VEnvironmentPage::onHDRPluginFileUpdate);
    connect(plugin, &VHDRPluginInterface::onUnload, this, &VEnvironmentPage::onHDRPluginUnload);
    // The handle may follow the window already (its own connection, or an earlier opening).
    if (handle)
        connect(plugin, &VPluginInterface::windowClosed, handle, &VPlugin::onPluginClosed,
                Qt::UniqueConnection);
    connect(plugin, &VPluginInterface::windowClosed, this, &VEnvironmentPage::onHDRPluginWindowClosed);
    connect(plugin, &VHDRPluginInterface::enableHighlightMode, this,
            &VEnvironmentPage::onHDRPluginHighlightMode);
}

// ---------------------------------------------------------------- keeping plug-ins informed

QList<VHDRPluginInterface*> VEnvironmentPage::loadedHdrInterfaces() const
{
    QList<VHDRPluginInterface*> loaded;
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return loaded;
    // Queries the context afresh instead of using hdrPlugins, which holds the list of the last
    // scan or opening. The interface is asked for only once a plug-in is loaded, and plug-ins
    // without the HDR interface fall out through the null cast.
    for (VPlugin* plugin : plugins->pluginsOfType(kHdrPluginType, true))
        if (VHDRPluginInterface* editor =
                plugin->isLoaded() ? hdrInterface(plugin->interfaceObject()) : nullptr)
            loaded << editor;
    return loaded;
}

// Every loaded editor gets the same pointer, so the value must be of the type the key calls for
// and must live at least until the loop ends.
void VEnvironmentPage::tellPlugins(int key, void* value)
{
    for (VHDRPluginInterface* editor : loadedHdrInterfaces())
        editor->setValue(key, value);
}

void VEnvironmentPage::tellPluginsNewFile(const QString& path)
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    QString native = QDir::toNativeSeparators(path);
    for (VPlugin* handle : plugins->pluginsOfType(kHdrPluginType, true)) {
        VHDRPluginInterface* editor = handle->isLoaded() ? hdrInterface(handle->interfaceObject()) : nullptr;
        // An editor that is not loaded or whose initialize() returns false is skipped with its
        // connections untouched.
        if (!editor || !editor->initialize())
            continue;
        // What the plug-in answers during the call arrives once the page has finished here.
        disconnect(editor, nullptr, this, nullptr);
        // During the call only the two update signals are linked, and both are queued: their slots
        // run from the event loop, not inside setValue(). Window, unload and highlight signals
        // sent in that time do not reach the page.
        connect(editor, &VHDRPluginInterface::onFileUpdate, this, &VEnvironmentPage::onHDRPluginFileUpdate,
                Qt::QueuedConnection);
        connect(editor, &VHDRPluginInterface::onUpdate, this, &VEnvironmentPage::onHDRPluginUpdate,
                Qt::QueuedConnection);
        editor->setValue(VPluginInterface::SetLoadedEnvironmentPath, &native);
        // Disconnecting does not withdraw calls already queued, so the answers still arrive. The
        // normal connections then replace the queued ones. The null handle leaves the window link
        // between plug-in and handle as it is.
        disconnect(editor, nullptr, this, nullptr);
        connectPlugin(editor, nullptr);
    }
}

void VEnvironmentPage::reloadEnvironment()
{
    if (VPluginContext* plugins = context->plugins()) {
        for (VPlugin* plugin : plugins->pluginsOfType(15, true)) {
            if (plugin->type() != kHdrPluginType)
                continue;
            VPluginInterface* target = plugin->instance();
            if (!target)
                continue;
            // Each editor commits its work before its window closes, and the engine reloads only
            // after the loop, so the reload follows everything the editors have committed.
            if (VHDRPluginInterface* editor = hdrInterface(target))
                editor->commit();
            target->closeWindow();
        }
    }
    if (tvkRT_api* api = context->realtimeApi())
        api->reload_environment();
}

// ---------------------------------------------------------------- what plug-ins send

void VEnvironmentPage::releasePluginImage()
{
    // pluginImageSize keeps its old value here. That does no harm to onHDRPluginUpdate(), which
    // checks that an image exists before it compares sizes.
    pluginImage.reset();
}

// Takes live pixels from a plug-in, three floats each, into the engine image and the preview. When
// owned is true the page must free the array, which therefore has to come from new[].
void VEnvironmentPage::onHDRPluginUpdate(int width, int height, float* pixels, bool owned)
{
    VRenderContext* render = context->renderContext();
    // Pixels of unchanged size go into the existing image. A change, say from 1024 x 512 to 2048 x
    // 1024, needs a new image, as does the first update after a release.
    if (pluginImage && pluginImageSize == QSize(width, height)) {
        pluginImage->updatePixels(pixels);
    } else {
        releasePluginImage();
        pluginImage = std::make_unique<VPluginHdrImage>(context->realtimeApi());
        // Raised before use, so the new image goes in under a different number from the one before
        // it.
        ++pluginImageCounter;
        pluginImage->setImage(&pluginImageCounter, pixels, width, height);
        pluginImageSize = QSize(width, height);
    }
    // Without pixels or with an empty size the old preview stays. The test also keeps a zero width
    // away from the division in livePreviewSizeFor().
    if (pixels && width > 0 && height > 0)
        setLivePreview(pixels, width, height);
    if (render && render->isPaused())
        render->setRenderPaused(false);
    // This has to be the last step, as both the image and the preview read from the array above.
    if (owned)
        delete[] pixels;
}

void VEnvironmentPage::onHDRPluginFileUpdate(const QString& path, bool resetAdjustments)
{
    VRenderContext* render = context->renderContext();
    tvkRT_api* api = context->realtimeApi();
    if (!render || !api)
        return;
    fileUpdateInProgress = true;
    if (!path.isEmpty()) {
        // The page makes this change itself, so its own handler is unhooked while the image is set
        // and hooked up again straight after. Otherwise environmentImageUpdated() would treat it
        // as a change from elsewhere.
        disconnect(render, &VRenderContext::environmentImageChanged, this,
                   &VEnvironmentPage::environmentImageUpdated);
        render->setEnvironmentImage(path, true);
        connect(render, &VRenderContext::environmentImageChanged, this,
                &VEnvironmentPage::environmentImageUpdated);
        // The wait stands before the release, so the live image outlasts engine commands that are
        // still pending.
        api->wait_for_commands();
        releasePluginImage();

        QString data;
        // sender() is the plug-in only when this slot runs through a signal. On a direct call it
        // is null and no plug-in data is stored.
        auto* editor = qobject_cast<VHDRPluginInterface*>(sender());
        if (editor && editor->pluginData(&data) && !data.isEmpty()) {
            // The engine keeps its own copy of the text with the scene.
            const QByteArray text = data.toLatin1();
            // The record points into text, which must stay alive until set_settings() returns. The
            // mask restricts the write to the plug-in data, so the zeros in the other fields do
            // not overwrite engine settings.
            tvkRT_settings record{};
            record.plugin_data = text.constData();
            api->set_settings(&record, tvkRT_settings_mask(RTSET_PLUGIN_DATA), RTX_NONE);
        }
        if (resetAdjustments) {
            // The values are set before updateValue() is called on their widgets, so that the
            // widgets show the new ones.
            contrast = 1.0f;
            edited->environment_brightness = 1.0f;
            edited->environment_height = 0.0f;
            contrastSlider->updateValue();
            brightness->updateValue();
            height->updateValue();
            rotation = 0.0f;
            rotationNumber->updateValue();
            // The engine is given a difference, not an angle: with 30 committed, the call passes
            // -30 to come back to zero.
            render->rotateEnvironment(0.0f - committedRotation, true, false);
            updateGamma();
            render->setEnvironmentBrightness(edited->environment_brightness);
            updateEnvironmentPreview();
        }
    }
    fileUpdateInProgress = false;
    if (path.isEmpty())
        return;
    const char* shown = api->environment();
    // A null name from the engine counts as empty, so the file name is still shown. An environment
    // whose name contains "hdri_internal" leaves the shown name alone.
    if (!QString::fromUtf8(shown ? shown : "").contains(QLatin1String("hdri_internal"))) {
        environmentName->setText(QFileInfo(path).fileName());
        environmentName->setToolTip(QString());
        // Puts the start of a long file name in view rather than its end.
        environmentName->setCursorPosition(0);
    }
}

void VEnvironmentPage::onHDRPluginUnload()
{
    if (!pluginImage)
        return;
    releasePluginImage();
    pluginImageSize = QSize(0, 0);
}

void VEnvironmentPage::onHDRPluginWindowClosed()
{
    VRealtimeContext* realtime = context->realtime();
    // Only the two highlight modes are ended. Any other click mode was not started by the
    // plug-in's highlight request and stays active.
    if (realtime &&
        (realtime->clickMode() == ClickModeHighlight || realtime->clickMode() == ClickModeDiffuseHighlight))
        realtime->clearClickMode();
}

void VEnvironmentPage::onHDRPluginHighlightMode()
{
    if (VRealtimeContext* realtime = context->realtime())
        realtime->setClickMode(ClickModeHighlight);
    // Brings the main window forward, because the plug-in's window has the focus and the user's
    // next click is meant for the scene.
    if (auto* window = qobject_cast<QWidget*>(context->mainWindow()))
        window->activateWindow();
}

// ---------------------------------------------------------------- preview

void VEnvironmentPage::setLivePreview(const float* pixels, int width, int height)
{
    // Keeps a reduced copy of the unmapped float pixels, so brightness and gamma can be applied
    // again later without the plug-in's array, which may be freed right after this call. A 1024 x
    // 512 image becomes 256 x 128 pixels, or 98304 floats. Width and height must be positive.
    livePreviewSize = livePreviewSizeFor(width, height);
    livePreviewBuffer.resize(size_t(livePreviewSize.width()) * size_t(livePreviewSize.height()) * 3);
    image_scale_rgb32f(pixels, livePreviewBuffer.data(), uint32_t(width), uint32_t(height),
                       uint32_t(livePreviewSize.width()), uint32_t(livePreviewSize.height()));
    livePreview = true;
    updateEnvironmentPreview();
}

void VEnvironmentPage::updateEnvironmentPreview()
{
    if (!livePreview) {
        qDebug() << "VEnvironmentPage::updateEnvironmentPreview"
                 << " unavailable preview.";
        return;
    }
    const int width = livePreviewSize.width();
    const int height = livePreviewSize.height();
    Q_ASSERT(livePreviewBuffer.size() >= size_t(width) * size_t(height) * 3);
    // The tone table is a global object, so it is set up with this page's brightness and gamma on
    // each redraw, before the first pixel is mapped.
    g_display_tone_table.setup(edited->environment_brightness, edited->environment_gamma);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // QImage pads each row to a multiple of four bytes, while the float buffer is packed
        // without gaps. The row start therefore comes from scanLine() and the source start from a
        // calculation.
        uchar* row = image.scanLine(y);
        const float* source = livePreviewBuffer.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x)
            g_display_tone_table.mapPixel(source + x * 3, row + x * 3);
    }
    setEnvironmentPreview(QPixmap::fromImage(image));
}

void VEnvironmentPage::setEnvironmentPreview(const QPixmap& pixmap)
{
    // The icon is fitted into 256 x 128, so a square 256 x 256 preview shows as 128 x 128. The
    // cache keeps the unscaled pixmap under the same key that the button gets below, and each new
    // preview replaces the last.
    hdri->setIcon(QIcon(pixmap.scaled(256, 128, Qt::KeepAspectRatio, Qt::FastTransformation)));
    QPixmapCache::insert(QStringLiteral("environment_preview"), pixmap);
    hdri->setToolTip(environmentName->text());
    // Without a library item the size is known only for live pixels.
    hdri->imageSize = livePreview ? pluginImageSize : QSize(-1, -1);
    hdri->cacheKey = QStringLiteral("environment_preview");
}
