// The program: start-up, then either the command-line render or the application.
#include "QueueJob.h"
#include "VApplication.h"
#include "VContext.h"
#include "VDesktopServices.h"
#include "VHeadlessRender.h"
#include "VMainWindow.h"
#include "VStartupOptions.h"
#include "VSystemHelpers.h"
#include "VVRResources.h"
#include "render_api/tvkRT_child_renderer.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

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

// A command-line render without a display runs on the offscreen platform, so it neither
// fails to start nor waits for a dialog nobody can answer.
void chooseHeadlessPlatform(int argc, char** argv)
{
    const bool headless = hasArgument(argc, argv, "-render") || hasArgument(argc, argv, "-server");
    if (headless && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// "startup.bip" beside the program, from the resources, when it is not there.
void provideStartupScene()
{
    const QString target =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("startup.bip"));
    if (QFile::exists(target))
        return;
    QFile source(QStringLiteral(":/res/startup.bip"));
    QFile destination(target);
    if (!source.open(QIODevice::ReadOnly) || !destination.open(QIODevice::WriteOnly))
        return;
    destination.write(source.readAll());
}

} // namespace

int main(int argc, char** argv)
{
    registerQueueJobMetaTypes();
    // Background renders start this program again.
    tvkRT_set_child_program(tvkRT_running_program());
    lowerPriority();
    chooseHeadlessPlatform(argc, argv);

    static VDesktopServices services;
    VContextServices::install(&services);

    auto* application = new VApplication(argc, argv);
    setApplicationLibraryPath();
    for (const char* font : {":/res/SourceSansPro-Regular.ttf", ":/res/SourceSansPro-Bold.ttf",
                             ":/res/SourceSansPro-Semibold.ttf"})
        QFontDatabase::addApplicationFont(QLatin1String(font));

    VStartupOptions options;
    parse_command_line(QCoreApplication::arguments(), options);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvik"));
    QCoreApplication::setApplicationName(QStringLiteral("Vistrel %1").arg(VContext::kMajorVersion));
    writeActivePath();

    if (options.render) {
        const QByteArray program = QString::fromLocal8Bit(argv[0]).toUtf8();
        const QByteArray scene = options.file.toUtf8();
        const int result = run_headless_render(program.constData(), scene.constData(), options.removeScene,
                                               options.server, options.threads);
        VContext::destroyInstance();
        delete application;
        return result;
    }

    QCoreApplication::processEvents();
    if (!application->openedFile().isEmpty()) {
        options.file = application->openedFile();
        options.noFileGiven = false;
    }
    register_vr_resources();
    provideStartupScene();
    VContext::instance()->initialize();
    auto* window = new VMainWindow(QString::fromLocal8Bit(argv[0]), options);
    const int result = application->exec();
    delete window;
    VContext::destroyInstance();
    delete application;
    return result;
}
