#include "VHeadlessRender.h"
#include "VistrelVersion.h"

#include "VJobConfinement.h"
#include "VHeadlessVideo.h"

#include "VContext.h"
#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VConfiguredFtp.h"
#include "VContextServices.h"
#include "VOutputThread.h"
#include "VQtguiOutput.h"
#include "VRenderOutputObserver.h"
#include "VOutputNaming.h"
#include "VRenderContext.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"
#include "defs/tvk_options.h"
#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_output_naming.h"
#include "render_api/tvkRT_scene_probe.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "output/tvk_output.h"
#include "scene/tvk_scene.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstdio>

namespace
{

[[noreturn]] void endProcess(int code)
{
    VContextServices::current().exitProcess(code);
    std::exit(code); // a seam that returns must not let the render go on
}

void freeApi(tvkRT_api*& api)
{
    tvkRT_free_api(api);
    api = nullptr;
}

QString startupMessage(int code, const char* scenePath)
{
    switch (code) {
    case 2:
        return QStringLiteral("Failed initializing Vistrel 5");
    case 3:
        return QStringLiteral("Failed initializing Vistrel 5. Incompatible tvkrender version.");
    case 4:
        return QString::asprintf("Cannot open file \"%.200s\"\n", scenePath);
    case 6:
        return QStringLiteral(
                   "Vistrel 5 requires a CPU that contains the SSE2 instruction set or better.You will "
                   "not be able to run Vistrel 5 on this machine.Contact Tarvik with any questions at ") +
               QLatin1String(VRenderContext::kSupportAddress);
    case 7:
        return QStringLiteral("Failed initializing Vistrel 5 API\n");
    default:
        return QStringLiteral("Could not initialize Vistrel 5\n");
    }
}

// Step 12: a missing output folder is made; when it cannot be, the user is told and the render
// goes on.
void makeOutputFolder(const VRender_parm& parm)
{
    if (parm.render_folder.empty())
        return;
    const QString folder = QString::fromStdString(parm.render_folder);
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return;
    const QString text = QStringLiteral("Failed to create folder %1.\nPlease check permissions.")
                             .arg(QDir::toNativeSeparators(folder));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    qWarning().noquote() << text;
}

// The Renderings folder the window offers: the configured one, else its default below the
// resource root (the window makes that one when the setting is missing).
QString renderingsFolderOf(const VCoreConfiguration& config)
{
    if (!config.renderingsFolder.trimmed().isEmpty())
        return config.renderingsFolder;
    if (config.resourceRootFolder.trimmed().isEmpty())
        return QString();
    return QDir(config.resourceRootFolder).filePath(QStringLiteral("Renderings"));
}

// The image files the scene itself declares (window drivers and textures write no file).
QStringList declaredFileOutputs(tvkScene* scene)
{
    QStringList names;
    for (const tvkOutput_declaration& output : scene->outputs)
        if (tvk_output_type_is_file(output.type.c_str()))
            names << QString::fromStdString(output.name);
    return names;
}

// The name the render dialog would propose for a still of the scene: "<scene>.<n><extension>",
// n the current image number, passing over names already taken in the folder so no earlier
// render is overwritten.
QString proposedStillName(const char* scenePath, const VRender_parm& output, const QString& folder)
{
    const VConfigurationContext* configuration = VContext::instance()->configuration();
    int counter = configuration ? configuration->screenshotNumber : 0;
    const QString scene = QString::fromUtf8(scenePath);
    QString name = numberedOutputName(scene, output.output_type, counter);
    for (int tries = 0; tries < 100000 && QFileInfo::exists(QDir(folder).filePath(name)); ++tries)
        name = numberedOutputName(scene, output.output_type, ++counter);
    return name;
}

// A scene saved from the window declares no outputs: its render writes into the render folder
// it names (the Renderings folder when it names none) under the still's name (the name the
// dialog would propose when it has none), as the window would.
void completeSavedSceneOutput(const char* scenePath, VRender_parm& output, const QString& renderingsFolder)
{
    if (output.standalone)
        return; // a job scene declares its own outputs
    if (output.render_folder.empty())
        output.render_folder = renderingsFolder.toStdString();
    if (!output.animation_rendering && output.file_name.empty())
        output.file_name =
            proposedStillName(scenePath, output, QString::fromStdString(output.render_folder)).toStdString();
}

// Whether the render of a saved scene writes a file: the image (or frames) its record names, in
// a format that writes files. A job scene's own outputs are the engine's to check: it fails the
// render when none of them can be opened.
bool savedSceneWritesAFile(const VRender_parm& output)
{
    if (output.standalone)
        return true;
    char type[6], data[6];
    const std::string path = tvkRT_output_path(output);
    return tvkRT_output_file_type(output.output_type, output.alpha, type, data) && !path.empty() &&
           path.back() != '/';
}

// What the turntable preparation made: its work folder (frame grids) and whether the job is a
// turntable job at all.
struct TurntableRun {
    QString workFolder;
    bool job = false;
};

// Turns the scene's job into the turntable's frame job and takes the page's background colour
// from the realtime settings.
TurntableRun prepareTurntable(tvkRT_api* api, VVRSettings& turntable, VRender_parm& output)
{
    TurntableRun run;
    if (turntable.vrType == VVRSettings::Animation) {
        run.job = turntable.setupAnimationRenderJob(output);
    } else if (turntable.createTempFolder(run.workFolder)) {
        run.job = turntable.setupRenderJob(output, &run.workFolder);
        if (!run.job) {
            VVRSettings::removeFolder(run.workFolder);
            run.workFolder.clear();
        }
    } else {
        qWarning().noquote() << QStringLiteral(
                                    "Could not create a work folder for the turntable frames in %1")
                                    .arg(QDir::toNativeSeparators(turntable.folder));
    }
    if (run.job) {
        output.standalone = false;
        output.no_wait = true; // nobody answers the output window between frames
        api->set_render_parm(&output);
    }
    tvkRT_settings background{};
    if (api->get_settings(&background, RTSET_BACKGROUND_COLOR, 0))
        for (int i = 0; i < 3; ++i)
            turntable.backgroundColor[i] = background.background_color[i];
    return run;
}

// Writes the turntable's web output from the rendered frames and removes the work folders.
// Nobody sits at a command-line or queued render: no browser is opened on the instructions.
// False when the output could not be written (the writer has said what).
bool finishTurntable(VVRSettings& turntable, const TurntableRun& run, const VRender_parm& output)
{
    bool iBooksWritten = false;
    bool written = false;
    if (run.job && turntable.vrType == VVRSettings::Animation) {
        written = turntable.createOutput(QString::fromStdString(output.render_folder), iBooksWritten, false);
    } else if (run.job) {
        turntable.imageExtension =
            output.output_type == VRENDER_PNG ? QStringLiteral("png") : QStringLiteral("jpg");
        const VCameraContext* camera = VContext::instance()->camera();
        written = turntable.writeWebPage(run.workFolder, false, camera ? camera->azimuth() : 0.0f,
                                         camera ? camera->inclination() : 0.0f, iBooksWritten);
    }
    if (!run.workFolder.isEmpty())
        VVRSettings::removeFolder(run.workFolder);
    // A command-line render shows no boxes: the widget notice goes to the log.
    if (iBooksWritten && turntable.iBooksShowDialog)
        qInfo().noquote() << QStringLiteral("The iBooks widget has been created: %1.wdgt")
                                 .arg(QDir::toNativeSeparators(turntable.outputFolder()));
    return written;
}

// Publishes the turntable output when the scene or the configuration names an FTP server. Nobody
// answers a command-line render: it deploys unattended (no question, no tag) and logs the outcome.
// False only when a deployment was tried and failed.
bool deployTurntable(const VVRSettings& turntable)
{
    VTurntableServices* services = VTurntableServices::current();
    if (!services)
        return true;
    const VVRFtpSettings configured = configuredFtpSettings(VContext::instance()->configuration());
    bool fromScene = false;
    const VVRFtpSettings target = services->ftpSettings(turntable, configured, fromScene);
    const std::optional<bool> deployed = services->deployOutput(turntable, target);
    if (!deployed)
        return true;
    if (*deployed)
        qInfo().noquote() << QStringLiteral("VR FTP deployment successful");
    else
        print_error("VR FTP deployment failed");
    return *deployed;
}

} // namespace

void print_error(const char* message)
{
    std::fprintf(stderr, "Error: %s\n", message);
    std::fflush(stderr);
}

bool ensure_output_application()
{
    if (QCoreApplication::instance())
        return true;
    static int argc = 1;
    static char name[] = "tvkoutput_qt.so";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    return true;
}

void restart_detached(const char* argument)
{
    const QString text = QString::fromUtf8(argument ? argument : "");
    const QStringList arguments = {text.isEmpty() ? QStringLiteral("-first") : text};
    VContextServices::current().restartDetached(arguments);
}

int run_headless_render(const char* programPath, const char* scenePath, bool removeScene, bool server,
                        int threads, VFrameRangeOverride frames, const QString& renderFolder)
{
    if (!scenePath)
        return -1;
    VContext* context = VContext::instance();
    context->initialize();
    VContextServices& services = VContextServices::current();
    services.setSaveOnExit(false);

    // Borrowed by the API for the life of the process.
    const VCoreConfiguration config = services.configuration();
    static const QByteArray applicationFolder = QCoreApplication::applicationDirPath().toUtf8();
    static const QByteArray applicationFile = QCoreApplication::applicationFilePath().toUtf8();
    static const QByteArray resourceRoot = config.resourceRootFolder.toUtf8();
    static const QByteArray sceneFolder = config.sceneFolder.toUtf8();

    tvkRT_api* api = tvkRT_create_api();
    if (!api) {
        print_error("Could not initialize Vistrel 5\n");
        endProcess(-1);
    }
    api->set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    tvkRT_init_parm parm{};
    parm.locator_path = programPath;
    parm.fallback_home = applicationFile.constData();
    parm.scene_path = scenePath;
    parm.search_folder = resourceRoot.constData();
    parm.second_folder = sceneFolder.constData();
    parm.home_folder = applicationFolder.constData();
    parm.thread_count = threads > 0 ? threads : 0;
    parm.level = 5;
    parm.direct_mode = 1;
    parm.headless = 1;
    if (const int code = api->init(&parm); code != 0) {
        print_error(startupMessage(code, scenePath).toUtf8().constData());
        endProcess(-1);
    }

    ensure_output_application();
    if (!server)
        register_qtgui_output(api->scene());

    tvkRT_add_scene_folder_to_search_path(scenePath);
    if (const int code = api->load_scene(scenePath); code != 0) {
        if (code != 9)
            tvk_error("Failed reading input file \"%s\"\n", scenePath);
        if (!api->stop_requested()) {
            const QString text =
                QStringLiteral("Failed reading input file \"%1\". Please contact Tarvik support at "
                               "%2 if the problem persists.")
                    .arg(QString::fromUtf8(scenePath), QLatin1String(VRenderContext::kSupportAddress));
            print_error(text.toUtf8().constData());
        }
        freeApi(api);
        endProcess(-1);
    }
    tvk_group_update_new_geometry(api->scene(), nullptr);
    if (api->setup_scene(true) != 0) {
        tvk_error("Failed preparing for rendering\n");
        freeApi(api);
        endProcess(-1);
    }

    VRender_parm output;
    output.width = 800;
    output.height = 600;
    api->get_render_parm(&output);
    completeSavedSceneOutput(scenePath, output, renderingsFolderOf(config));
    // The sampler takes its thread count from the record: -T reaches it there.
    if (threads > 0)
        output.render_threads = threads;
    // -server shows no window: its render declares no window output (none is installed).
    if (server)
        output.output_driver = "";
    api->set_render_parm(&output);
    if (frames.given()) {
        if (!output.animation_rendering) {
            print_error("-frames needs a scene that renders an animation");
            freeApi(api);
            endProcess(-1);
        }
        output.first_frame = frames.first;
        output.last_frame = frames.last;
        api->set_render_parm(&output);
    }
    VVRSettings turntable;
    turntable.loadFrom(api);

    // Bits 0 and 1 are window output and progressive display; file outputs do not depend on them.
    if (server)
        if (auto* options = static_cast<tvkOptions*>(tvk_info(api->scene(), tvkINFO_OPTIONS)))
            options->flags &= ~0x3u;

    // Only the program's own background renders (started with "-remove" on a job scene it wrote)
    // may write anywhere; any other job, the network queue's included, stays in its render
    // folder.
    if (!removeScene) {
        const QString problem = job_confinement_problem(output, declaredFileOutputs(api->scene()),
                                                        renderingsFolderOf(config), renderFolder);
        if (!problem.isEmpty()) {
            print_error(problem.toUtf8().constData());
            freeApi(api);
            endProcess(-1);
        }
    }
    // A render that writes no file is no render: nobody would see it.
    if (!turntable.vr_enabled && !savedSceneWritesAFile(output)) {
        print_error(QStringLiteral("The scene \"%1\" names no image file to write (format %2); nothing was "
                                   "rendered")
                        .arg(QString::fromUtf8(scenePath))
                        .arg(output.output_type)
                        .toUtf8()
                        .constData());
        freeApi(api);
        endProcess(-1);
    }
    makeOutputFolder(output);
    TurntableRun turntableRun;
    if (turntable.vr_enabled) {
        if (!removeScene) {
            const QString problem = turntable_confinement_problem(turntable.folder);
            if (!problem.isEmpty()) {
                print_error(problem.toUtf8().constData());
                freeApi(api);
                endProcess(-1);
            }
        }
        turntableRun = prepareTurntable(api, turntable, output);
        // A turntable that cannot be set up (no usable folder or name) renders nothing at all:
        // the scene's own image is not what was asked for.
        if (!turntableRun.job) {
            print_error(QStringLiteral("The turntable \"%1\" cannot be rendered into \"%2\"; nothing was "
                                       "rendered")
                            .arg(turntable.name, QDir::toNativeSeparators(turntable.folder))
                            .toUtf8()
                            .constData());
            freeApi(api);
            endProcess(-1);
        }
    }

    if (server) {
        if (const int rendered = api->start_rendering(); rendered <= 0) {
            if (rendered < 0)
                tvk_error("Rendering failed\n");
            else
                tvk_warning("Rendering was stopped\n");
            freeApi(api);
            endProcess(-1);
        }
        api->stop_rendering();
    } else {
        set_output_window_memory_limit(uint64_t(std::max<qint64>(0, config.maxOutputWindowMemory)));
        if (!start_gui_output_render(api, true)) {
            tvk_warning("Rendering was stopped\n");
            api->exit();
            freeApi(api);
            endProcess(-1);
        }
        QCoreApplication::exec();
        if (!outputThread().ok) {
            api->exit();
            freeApi(api);
            endProcess(-1);
        }
    }
    api->exit();
    freeApi(api);

    if (turntable.vr_enabled) {
        if (!finishTurntable(turntable, turntableRun, output)) {
            print_error("The turntable output could not be written");
            endProcess(-1);
        }
        if (!deployTurntable(turntable))
            endProcess(-1);
    } else if (output.animation_rendering && output.video_output)
        encode_frames_to_video(output, QCoreApplication::applicationDirPath());

    if (removeScene)
        QFile::remove(QString::fromUtf8(scenePath));
    return 0;
}
