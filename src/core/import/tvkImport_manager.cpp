/*
 * Runs a model import on a thread of its own and picks the importer by the file's format. The
 * caller's thread checks that an import may start, resets the last outcome, pauses the renderer
 * and marks the render API busy; the import thread then prepares the record and the scene, runs
 * the importer, and releases the API again. Both sides share the record, the format flags and the
 * error state without a lock here, so the order of the steps matters: the values are set before
 * the thread starts, and the end is signalled last.
 */
#include "tvkImport_manager.h"

#include "VImportHost.h"
#include "VImport_parm.h"
#include "VImporterProcess.h"
#include "tvkLive_link.h"
#include "render_api/tvkRT_scene_probe.h"
#include "runtime/tvk_messages.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

#include <cstring>
#include <system_error>

tvkImport_manager::tvkImport_manager(VImportHost* importHost)
    : host(importHost), process(std::make_unique<VImporterProcess>()),
      liveLink(std::make_unique<tvkLive_link>())
{
}

tvkImport_manager::~tvkImport_manager()
{
    // A CAD link read under way ends once its connection is woken.
    close_live_link(*liveLink);
    // The thread ends on its own once its read ends; the manager outlives every import.
    if (thread.joinable())
        thread.join();
    // The listener is stopped last, after the import thread that may be using the link has been
    // joined.
    stop_live_link_listener();
}

const char* tvkImport_manager::support_address()
{
    return "support@vistrel.example";
}

int tvkImport_manager::scene_file_check(const char* path)
{
    return tvkRT_check_scene_file(path);
}

// Without a record the format keeps its earlier value, and an unknown extension is not reported
// here, unlike in start_import_thread.
void tvkImport_manager::set_run_target(VImport_parm* record, tvkRT_api* renderApi)
{
    parm = record;
    api = renderApi;
    cameraFitPending = false;
    if (record)
        is_import_extension(&format, record->file);
}

float tvkImport_manager::progress_value() const
{
    return api ? tvk_progress_get(api->scene()) : 0.0f;
}

QByteArray tvkImport_manager::mode_text() const
{
    const char* text = api ? tvk_mode_get(api->scene()) : nullptr;
    // Callers get an empty text, not a null pointer, both without an API and when the engine has
    // no mode text.
    return QByteArray(text ? text : "");
}

void tvkImport_manager::set_error(const QString& text)
{
    errorText = text;
    error = true;
}

// On false, min and max are left as they were, so the caller must not read them then.
bool tvkImport_manager::take_camera_fit(double min[3], double max[3])
{
    if (!cameraFitPending)
        return false;
    std::copy(cameraFit.min, cameraFit.min + 3, min);
    std::copy(cameraFit.max, cameraFit.max + 3, max);
    cameraFitPending = false;
    return true;
}

// text is only written when there is an error; otherwise it keeps what the caller put in.
bool tvkImport_manager::error_text(QString& text) const
{
    if (error)
        text = errorText;
    return error;
}

// Runs on the caller's thread and returns before the import is done. The record is kept by pointer
// and used until the thread ends, so it must outlive the run. A missing record, an unknown
// extension or a format without an importer returns false without setting an error text, so
// callers must look at the result as well as at error_text.
bool tvkImport_manager::start_import_thread(VImport_parm* record)
{
    api = host ? host->importApi() : nullptr;
    error = false;
    errorText.clear();
    warningText.clear();
    if (!api || api->is_busy()) {
        tvk_warning("Cannot import now\n");
        set_error(tr("Cannot import now"));
        return false;
    }
    if (!record || !record->file)
        return false;
    tvk_info("Importing file \"%s\"\n", record->file);
    if (!is_import_extension(&format, record->file))
        return false;
    parm = record;
    // The values of the last scene file are cleared, so that the getters report none unless this
    // run delivers its own.
    sceneGamma = 0.0f;
    cameraFitPending = false;
    sceneWidth = sceneHeight = -1;
    sceneCameraName.clear();
    cancelled = false;
    error = false;
    errorText.clear();
    if (!format.hasImporter()) {
        tvk_critical("Old importer is not available\n");
        return false;
    }
    // A thread that has finished stays joinable until it is joined, and assigning to a joinable
    // std::thread ends the program.
    if (thread.joinable())
        thread.join();
    // Settled before the thread starts: the caller reads it while the import runs.
    if (!record->keep_scene)
        record->new_scene = true;
    // Both are set before the thread exists, because thread_main resets them at its end and a
    // short import could otherwise be overtaken by these calls.
    api->set_paused(true, true);
    api->set_busy(true);
    try {
        thread = std::thread(&tvkImport_manager::thread_main, this);
    } catch (const std::system_error&) {
        // No thread_main will run to undo the pause and the busy mark, so they are undone here.
        api->set_paused(false, false);
        api->set_busy(false);
        set_error(tr("Cannot start new thread"));
        return false;
    }
    return true;
}

void tvkImport_manager::join_import_thread()
{
    if (thread.joinable())
        thread.join();
}

void tvkImport_manager::thread_main()
{
    // The render API's batch lock belongs to the thread that takes it, so the import thread
    // holds it for its whole life.
    api->lock();
    importer_for_file();
    api->clear_stop_request();
    // Released before the calls below, so the renderer is not resumed while this thread still
    // holds the lock.
    api->unlock();
    // A model that the session will frame stays unseen until it has: the session resumes the
    // renderer after posting the fit, so no pass draws it through the camera of before.
    if (!cameraFitPending)
        api->set_paused(false, false);
    api->update_visibility(false);
    api->set_busy(false);
    // Cleared after the busy mark: whoever sees running false can start the next import without
    // being refused as busy. The signal follows last, when the record is no longer used here.
    parm->running = false;
    emit importFinished();
}

void tvkImport_manager::importer_for_file()
{
    prepare_import();
    run_importer_for_format();
    // Reached on every path, also after a format that ran no program.
    finish_importer_process();
}

void tvkImport_manager::prepare_import()
{
    processRunning = false;
    tvkScene* scene = api->scene();
    // The transform of the last import is reused only if the scene has such an import and its
    // settings can be read; otherwise the placement starts from the identity.
    if (parm->update_geometry || parm->size_mode == VImport_parm::kSameScaleAsLast) {
        tvkRT_settings settings{};
        if (tvk_scene_hierarchy_last_import(scene) &&
            api->get_settings(&settings, RTSET_IMPORT_TRANSFORM, RTX_NONE)) {
            std::memcpy(parm->transform, settings.import_transform, sizeof parm->transform);
        } else {
            // Clears bits 1 and 3 and keeps the others: 10 becomes 0, and 3 becomes 1.
            parm->size_mode &= ~0xA;
            const tvkMatrix identity;
            std::memcpy(parm->transform, identity.data(), sizeof parm->transform);
        }
    }
    if (!parm->keep_scene) {
        tvk_clear_scene(scene, 1);
        // Set already when the thread was started for it (the caller reads it meanwhile).
        if (!parm->new_scene)
            parm->new_scene = true;
        if (auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)))
            options->scene_scale = 1.0f;
        if (!parm->retain_materials)
            tvk_material_remove_project_materials(scene);
    }
    // keep_parts wins over the format's own choice. Formats not named here keep the switches the
    // record came with, and so does every CAD link import.
    if (!parm->live_link) {
        if (parm->keep_parts) {
            parm->merge_objects = parm->merge_parts = false;
        } else if (format.sketchup || format.dwg || format.iges || format.fbx || format.rhino || format.obj ||
                   (format.scene && parm->take_scene_options)) {
            parm->merge_objects = parm->merge_parts = true;
        } else if (format.solidworks || format.alias) {
            parm->merge_objects = false;
            parm->merge_parts = true;
        }
    }
    // One extension can set both flags, and then the content decides: an OLE compound file is
    // taken as solidedge, anything else as proe. This must happen before run_importer_for_format,
    // which tests proe first.
    if (format.proe && format.solidedge) {
        if (is_ole_compound_file(parm->file))
            format.proe = false;
        else
            format.solidedge = false;
    }
}

// The first matching branch wins, so the order counts. SolidWorks and Solid Edge appear twice:
// they go to the generic program unless useDedicatedImporter is set, in which case they fall
// through to their own branches. If nothing matches, program stays null and no program is run.
void tvkImport_manager::run_importer_for_format()
{
    const VImportFormat& f = format;
    const char* program = nullptr;
    if (f.proe)
        program = "tarvik_geometry";
    else if (f.step || f.iges || f.inventor || f.catia ||
             ((f.solidworks || f.solidedge) && !useDedicatedImporter) || f.parasolid || f.jt || f.xml3d ||
             f.acis) {
        if (f.solidworks) {
            parm->merge_objects = false;
            parm->merge_parts = true;
        }
        // STEP and IGES files carry their length unit; the CAD importer converts every length
        // to millimetres, so the scene's units are known unless the user gave others.
        if ((f.step || f.iges) && parm->unit_scale <= 0.0f)
            parm->unit_scale = kCadImporterMetresPerUnit;
        program = "tarvik_geometry";
    } else if (f.solidedge)
        program = "tarvik_geometry_se";
    else if (f.dwg || f.dxf)
        program = "tarvik_geometry_dwg";
    else if (f.fbx)
        program = "tarvik_geometry_fbx";
    else if (f.max3ds)
        program = "tarvik_geometry_3ds";
    else if (f.stl)
        program = "tarvik_geometry_stl";
    else if (f.solidworks)
        program = "tarvik_geometry_sw";
    else if (f.alembic)
        program = "tarvik_geometry_alembic";
    else if (f.alias) {
        if (!run_external_importer("64bit/tarvik_geometry_alias")) {
            // The failure of the 64-bit program is forgotten before the 32-bit one is tried, so a
            // second attempt that works is not reported as failed; if it fails too, its own
            // message remains.
            error = false;
            errorText.clear();
            run_external_importer("32bit/tarvik_geometry_alias");
        }
        return;
    } else if (f.obj)
        program = "tarvik_geometry_obj";
    else if (f.rhino)
        program = "tarvik_geometry_rhino";
    else if (f.sketchup)
        program = "tarvik_geometry_sketchup";
    else if (f.maya) {
        // The Maya importer needs a Maya installation, which is looked up in the Windows
        // registry; there is none here.
        set_error(tr("The Maya installation for version 2011, 2012 or 2013 could not be located.\nPlease "
                     "install/reinstall Maya."));
        return;
    } else if (f.collada)
        program = "tarvik_geometry_collada";
    else if (f.zpr)
        program = "tarvik_geometry_zpr";
    else if (f.scene) {
        // Scene files need no importer program. The result can be ignored because a refusal has
        // already stored its error text.
        check_bip_file();
        return;
    }
    if (program)
        run_external_importer(program);
}

// Probes the file before reading it, so that the user learns the particular reason for a refusal.
// Codes 0 and 15 go on to the import; a code without a message of its own is refused with a
// general one. A CAD link import skips the probe.
bool tvkImport_manager::check_bip_file()
{
    if (!parm->live_link) {
        const QString path = QString::fromUtf8(parm->file);
        switch (tvkRT_check_scene_file(parm->file)) {
        case 0:
        case 15:
            break;
        case 4:
            set_error(tr("Cannot open ") + path);
            return false;
        case 5:
            set_error(tr("Cannot read data from ") + path);
            return false;
        case 11:
            set_error(tr("Unsupported BIP version in file ") + path + QLatin1String(".") +
                      tr(" You need a newer version of Vistrel."));
            return false;
        case 12:
            set_error(path + tr(" is not a valid BIP file"));
            return false;
        default:
            set_error(tr("Unknown error?"));
            return false;
        }
    }
    return run_import(parm->file, nullptr);
}
