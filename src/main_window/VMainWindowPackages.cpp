// Scene packages of the main window: File > Save Package... and opening a package.
#include "VMainWindow.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFileEvents.h"
#include "VImageCompareDialog.h"
#include "VLibraryContext.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginEvent.h"
#include "VPluginInfo.h"
#include "VPluginInterface.h"
#include "VProgressDialog.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VScenePackage.h"
#include "tvkRT_api.h"
#include "tvkRT_texture_list.h"
#include "VUntitledScene.h"

#include <QCoreApplication>
#include <QDir>

namespace
{

// An empty name and the kUntitled placeholder both mean that the scene has no file yet. saveBundle
// asks this before saving, to choose between Save and Save As, and again afterwards.
bool hasSceneName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(kUntitled);
}

// The files the scene uses (textures, backplate, environment), found on the search path.
QStringList sceneImageFiles(tvkRT_api* api)
{
    QStringList files;
    // Without an API the list stays empty, and the package is then collected with no image files
    // named from here.
    if (!api)
        return files;
    tvkRT_texture_list list;
    api->list_texture_files(&list, true);
    for (int i = 0; i < list.count; ++i)
        if (list.names[i])
            files << QString::fromUtf8(list.names[i]);
    // Freed only after the loop has made a QString of every name, so the returned list does not
    // depend on the API's memory.
    tvkRT_texture_list_free(&list);
    return files;
}

} // namespace

// Packs the scene as it lies on disk, which is why a save comes first. After that the user picks
// the package path, the files are collected and written, and plug-ins are told of the result.
// Every early return happens before rendering is paused, so none of them has anything to put back.
void VMainWindow::saveBundle()
{
    // The scene is saved first, without telling the plug-ins of a scene save.
    packageSaving = true;
    // While packageSaving is set, saveScene does not call announceSceneSaved. The flag covers just
    // this one save and is cleared before any later dialog opens.
    const bool saved = hasSceneName(context->fileName()) ? saveFile(true) : saveasFile();
    packageSaving = false;
    // Read again after the save, because Save As gives an untitled scene its file name only once
    // the write has succeeded.
    const QString scene = context->fileName();
    if (!saved || !hasSceneName(scene))
        return;

    VConfigurationContext* configuration = config();
    const QString path = VPromptService::saveFileName(this, tr("Save Package"),
                                                      configuration ? configuration->sceneFolder : QString(),
                                                      tr("Vistrel Package") + QStringLiteral(" (*.vsp)"));
    if (path.isEmpty())
        return;

    const VScenePackage::Contents contents =
        VScenePackage::collect(scene, sceneImageFiles(context->realtimeApi()));
    // Missing files do not forbid the package, but only an explicit Yes goes on. No and a
    // dismissed question both leave before anything is written.
    if (!contents.missing.isEmpty()) {
        QString text = tr("Could not find the following file:");
        for (const QString& missing : contents.missing)
            text += QLatin1Char('\n') + missing;
        text += QLatin1Char('\n') + tr("Do you wish to continue to save the package?");
        if (VPromptService::question(text, VPromptService::Yes | VPromptService::No, VPromptService::NoButton,
                                     this, tr("Save Package")) != VPromptService::Yes)
            return;
    }
    if (!contents.clashes.isEmpty())
        VPromptService::warning(
            tr("These files share a file name; the package keeps bare names, so only one of "
               "them is found when the package is opened:") +
                QLatin1Char('\n') + contents.clashes.join(QLatin1Char('\n')),
            this, tr("Save Package"));

    VRenderContext* render = context->renderContext();
    // The earlier state is remembered so that a render the user had paused stays paused
    // afterwards. There is no return between here and the restoring call, so a failed write
    // restores it too.
    const bool wasPaused = render->isPaused();
    render->setRenderPaused(true);
    bool written = false;
    QString error;
    {
        // The inner scope destroys the progress dialog before a warning or a plug-in can open a
        // window of its own.
        VProgressDialog progress(tr("Compressing to archive package %1").arg(path), this);
        progress.setRange(0, 100);
        progress.show();
        written = VScenePackage::write(path, contents.files, &progress, &error);
        progress.hide();
        progress.close();
    }
    if (written)
        announcePackageSaved(path, scene);
    else
        VPromptService::warning(tr("The package could not be written to %1.").arg(path) + QLatin1Char('\n') +
                                    error,
                                this, tr("Save Package"));
    render->setRenderPaused(wasPaused);
}

// Calls the plug-ins that declare PluginCapabilityPostPackageSave, one after the other, with the
// same event. A plug-in without an instance is passed over.
void VMainWindow::announcePackageSaved(const QString& package, const QString& scene)
{
    const QList<VPlugin*> listeners =
        context->plugins()->pluginsWithCapability(PluginCapabilityPostPackageSave, true);
    if (listeners.isEmpty())
        return;
    // The order is part of the contract: the package path first, then the scene path. The event
    // points at this local list, so a handler has to read it before it returns.
    QStringList paths{package, scene};
    VPluginEvent event(VPluginEvent::PackageSaved, &paths);
    for (VPlugin* plugin : listeners)
        if (VPluginInterface* plugin_interface = plugin->instance())
            plugin_interface->handleEvent(&event);
}

// Unpacks a package and returns the path of the scene in it, or an empty string when the user
// cancels or nothing could be opened. The scene itself is not loaded here.
QString VMainWindow::openBundle(const QString& path)
{
    if (refusedWhileSaving())
        return QString();
    // Handed to the package to settle a clash between an existing and an incoming file. The
    // dialog's choice goes back together with its "for all" state.
    VScenePackage package(this, [this](const QString& existing, const QString& incoming) {
        VImageCompareDialog dialog(existing, incoming, context, this,
                                   VImageCompareDialog::Overwrite | VImageCompareDialog::Skip);
        dialog.exec();
        return VScenePackage::Decision{dialog.action(), dialog.forAll()};
    });
    // Read before the questions, so an unreadable package asks nothing. The entry count also sets
    // the range of the second progress bar.
    if (!package.readEntries(path))
        return QString();

    VPromptService::Question question;
    question.title = tr("Open Package");
    question.text = tr("Copy files to content folder or keep them in a single folder?");
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.buttonTexts = {{VPromptService::Yes, tr("Copy files")},
                            {VPromptService::No, tr("Keep files in a single folder")}};
    const VPromptService::Button answer = VPromptService::current().ask(question, this);
    // Closing the question gives neither button, which counts as cancel while nothing has been
    // extracted yet.
    if (answer != VPromptService::Yes && answer != VPromptService::No)
        return QString();
    const auto mode = answer == VPromptService::Yes ? VScenePackage::Mode::CopyToContentFolders
                                                    : VScenePackage::Mode::SingleFolder;

    VConfigurationContext* configuration = config();
    VScenePackage::Folders folders;
    if (configuration) {
        folders.scene = configuration->sceneFolder;
        folders.environment = configuration->defaultEnvironmentFolder();
        folders.texture = configuration->defaultTextureFolder();
    }
    if (VLibraryContext* library = context->library()) {
        folders.environmentPatterns = library->environmentFilter;
        folders.texturePatterns = library->textureFilter;
    }
    // Only this mode needs a folder from the user; copying uses the content folders set above.
    if (mode == VScenePackage::Mode::SingleFolder) {
        folders.target = VPromptService::existingDirectory(this, tr("Select folder"), folders.scene);
        if (folders.target.isEmpty())
            return QString();
    }

    QString scene;
    {
        VProgressDialog progress(tr("Extracting files from package %1").arg(path), this);
        progress.setRange(0, 100);
        progress.setSecondBarVisible(true);
        progress.setRange2(0, int(package.entries().size()));
        progress.show();
        scene = package.open(path, mode, folders, &progress);
        progress.close();
    }
    // Posted rather than called, so the scene is opened from the event loop after this method and
    // its caller have returned.
    if (!scene.isEmpty())
        QCoreApplication::postEvent(this, new VOpenBIPFileEvent(scene));
    return scene;
}
