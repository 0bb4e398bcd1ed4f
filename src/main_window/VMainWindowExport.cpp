// Geometry export: the OBJ file written by the render API and the 3D-print export of the
// visible objects through the export dialog and the STL writer.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VExportDialog.h"
#include "VExport_parm.h"
#include "VMainWindow.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "gap_seal_extern.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QFileInfo>

// Both exports first ask for a file name, starting in the last import folder, and end quietly if
// the prompt is cancelled. OBJ then needs a single call to the render API. The print export
// instead collects the scene's export nodes, lets the user adjust the parameters in a dialog, and
// hands meshes and matrices to the gap sealer while rendering is paused.
void VMainWindow::exportToOBJ()
{
    VConfigurationContext* configuration = config();
    const QString path = VPromptService::saveFileName(
        this, tr("Export to OBJ File"), configuration ? configuration->lastImportFolder : QString(),
        tr("OBJ (*.obj)"));
    if (path.isEmpty())
        return;
    if (configuration)
        configuration->set(&VConfigurationContext::lastImportFolder, QFileInfo(path).absolutePath());
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    api->export_obj(path.toUtf8().constData());
    showSaveProgress();
}

void VMainWindow::exportToSTL()
{
    // The filter only shapes the file prompt; nothing after the prompt in exportTo3D looks at it.
    exportTo3D(QStringLiteral("STL (*.stl)"));
}

void VMainWindow::exportToZPR()
{
    // The ZPR format is not open: that export is not offered.
    VPromptService::information(tr("Export to ZPR is not available."), this);
}

void VMainWindow::exportTo3D(const QString& filter)
{
    VConfigurationContext* configuration = config();
    const QString path = VPromptService::saveFileName(
        this, tr("Export to 3d print"), configuration ? configuration->lastImportFolder : QString(), filter);
    if (path.isEmpty())
        return;
    tvkScene_manager* manager = context->sceneManager();
    if (!manager)
        return;
    VExport_parm parm;
    // The bounds are filled in before the dialog is built, which works on this same parm through a
    // pointer.
    manager->export_bounds(manager->export_nodes(), parm.box_min, parm.box_max);
    VExportDialog dialog(&parm, this);
    // 1 is QDialog::Accepted; any other result ends the export before anything is written.
    if (dialog.exec() != 1)
        return;
    writePrintExport(path, parm);
}

bool VMainWindow::writePrintExport(const QString& path, const VExport_parm& parm)
{
    tvkScene_manager* manager = context->sceneManager();
    VRenderContext* render = context->renderContext();
    if (!manager || !render)
        return false;
    std::vector<tvkMesh_request> meshes;
    std::vector<tvkMatrix> matrices;
    manager->export_meshes(manager->export_nodes(), meshes, matrices);
    // Remembers whether this call did the pausing, so that a render that was already paused stays
    // paused afterwards.
    const bool pausedHere = !render->isPaused();
    if (pausedHere)
        render->setRenderPaused(true);
    // Both vectors are moved into the call and must not be used after it. The resume below depends
    // on this path having no earlier return.
    const bool written = gap_seal_extern().checkIfClosed(std::move(meshes), std::move(matrices), path,
                                                         context->realtimeApi(), parm);
    if (pausedHere)
        render->setRenderPaused(false);
    return written;
}
