// The program: start-up, then either the command-line render or the application.
#include "QueueJob.h"
#include "VApplication.h"
#include "VConsolePromptService.h"
#include "VContext.h"
#include "VDesktopServices.h"
#include "VHeadlessRender.h"
#include "VMainWindow.h"
#include "VOutputWindowFactory.h"
#include "VResourceScenes.h"
#include "VScreenSaverInhibitor.h"
#include "VStartupOptions.h"
#include "VTestProbe.h"
#include "VSystemHelpers.h"
#include "VTurntableFeatureServices.h"
#include "VVRResources.h"
#include "render_api/tvkRT_child_renderer.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QtDebug>

#include <cstdio>
#include <utility>

#include <sys/resource.h>

namespace
{

// Below normal, as a background renderer should be.
void lowerPriority()
{
    const int current = getpriority(PRIO_PROCESS, 0);
    setpriority(PRIO_PROCESS, 0, current + 5);
}

bool hasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0)
            return true;
    return false;
}

bool isHeadless(int argc, char** argv)
{
    return hasArgument(argc, argv, "-render") || hasArgument(argc, argv, "-server");
}

bool hasHelpOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (is_help_option(QString::fromLocal8Bit(argv[i])))
            return true;
    return false;
}

bool displayKnown(int argc, char** argv)
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || hasArgument(argc, argv, "-platform");
}

// A command-line render without a display runs on the offscreen platform, so it neither
// fails to start nor waits for a dialog nobody can answer.
void chooseHeadlessPlatform(int argc, char** argv)
{
    if (isHeadless(argc, argv) && !displayKnown(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The window needs a display: without one Qt would abort the process. Arguments that are no
// options of ours are named, since they are the likely mistake.
int refuseWithoutDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        VStartupOptions one;
        parse_command_line({QString(), argument}, one);
        if (!one.unknownOptions.isEmpty())
            std::fprintf(stderr, "Unknown option: %s\n", argv[i]);
    }
    std::fprintf(stderr, "Cannot open the window: no display (DISPLAY is not set). Use -render or "
                         "-server to render a scene without one; --help lists the options.\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    registerQueueJobMetaTypes();
    // Background renders start this program again.
    tvkRT_set_child_program(tvkRT_running_program());
    if (hasHelpOption(argc, argv)) {
        std::fputs(command_line_help().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!isHeadless(argc, argv) && !displayKnown(argc, argv))
        return refuseWithoutDisplay(argc, argv);
    lowerPriority();
    chooseHeadlessPlatform(argc, argv);

    static VDesktopServices services;
    VContextServices::install(&services);
    // Nobody watches a command-line render: its prompts and failures go to standard error and
    // the exit status, never to a box, even when a display is there.
    static VConsolePromptService consolePrompts;
    if (isHeadless(argc, argv))
        VPromptService::install(&consolePrompts);

    auto* application = new VApplication(argc, argv);
    setApplicationLibraryPath();
    install_output_window_factory();
    for (const char* font : {":/res/SourceSansPro-Regular.ttf", ":/res/SourceSansPro-Bold.ttf",
                             ":/res/SourceSansPro-Semibold.ttf"})
        QFontDatabase::addApplicationFont(QLatin1String(font));

    VStartupOptions options;
    parse_command_line(QCoreApplication::arguments(), options);
    if (!options.frameRangeError.isEmpty()) {
        print_error(options.frameRangeError.toUtf8().constData());
        delete application;
        return 1;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvik"));
    QCoreApplication::setApplicationName(QStringLiteral("Vistrel %1").arg(VContext::kMajorVersion));
    writeActivePath();
    register_vr_resources();
    static VTurntableFeatureServices turntable;
    VTurntableServices::install(&turntable);
    // A final render keeps the screen on (headless renders have no screen to keep).
    static VScreenSaverInhibitor keepAwake;
    if (!isHeadless(argc, argv))
        VKeepAwake::install(&keepAwake);

    if (options.render) {
        const QByteArray program = QString::fromLocal8Bit(argv[0]).toUtf8();
        const QByteArray scene = options.file.toUtf8();
        const int result = run_headless_render(
            program.constData(), scene.constData(), options.removeScene, options.server, options.threads,
            VFrameRangeOverride{options.firstFrame, options.lastFrame}, options.renderFolder);
        VContext::destroyInstance();
        delete application;
        return result;
    }

    QCoreApplication::processEvents();
    if (!application->openedFile().isEmpty()) {
        options.file = application->openedFile();
        options.noFileGiven = false;
    }
    // The start scene may have been replaced by the user's own; the material library's
    // thumbnail scene is the program's and follows it.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    for (const auto& [name, rule] :
         {std::pair{"startup.bip", VResourceSceneCopy::KeepExisting},
          std::pair{"vistrel_library_geometry.bip", VResourceSceneCopy::KeepCurrent}})
        provideResourceScene(QStringLiteral(":/res/") + QLatin1String(name),
                             programFolder.filePath(QLatin1String(name)), rule);
    VContext::instance()->initialize();
    // Only tests that drive the window with real input set the probe's variable.
    VTestProbe::startFromEnvironment(application);
    auto* window = new VMainWindow(QString::fromLocal8Bit(argv[0]), options);
    const int result = application->exec();
    delete window;
    VContext::destroyInstance();
    delete application;
    return result;
}
