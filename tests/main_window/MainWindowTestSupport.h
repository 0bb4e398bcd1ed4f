// The main window over the real application context and render API, with the user's answers
// scripted, exit and restart recorded, and every file in a scratch folder of the test's own
// (resources, configuration, Qt settings, scenes, and the start scene in the current folder).
#pragma once
#include "LogEntry.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDesktopServices.h"
#include "VFeatureWirings.h"
#include "VLogContext.h"
#include "VMainWindow.h"
#include "VPromptService.h"
#include "VScriptedPromptService.h"
#include "VStartupOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QImage>
#include <QOpenGLWidget>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Exit and restart are recorded; the process goes on.
class RecordingDesktopServices : public VDesktopServices
{
  public:
    void exitProcess(int code) override { exitCodes << code; }
    void restartDetached(const QStringList& arguments) override { restarts << arguments; }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started << (QStringList{program} + arguments);
        return startSucceeds;
    }
    // A program run for its answer: recorded like a detached one, answering at once.
    bool runProgram(const QString& program, const QStringList& arguments, QObject*,
                    std::function<void(const QString& output)> done) override
    {
        started << (QStringList{program} + arguments);
        if (startSucceeds)
            done(programAnswer);
        return startSucceeds;
    }
    VCoreConfiguration configuration() const override
    {
        VCoreConfiguration values = VDesktopServices::configuration();
        if (!pluginFolder.isEmpty())
            values.pluginFolder = pluginFolder;
        return values;
    }

    QList<int> exitCodes;
    QList<QStringList> restarts;
    // Programs started detached: the program, then its arguments.
    QList<QStringList> started;
    bool startSucceeds = true; // what startDetached and runProgram answer
    QString programAnswer = QStringLiteral("No update available.\n");
    // The plug-in folder the host scans instead of the one beside the program.
    QString pluginFolder;
};

class MainWindowTest : public ::testing::Test
{
  protected:
    static constexpr int kLoadTimeoutMs = 60000;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        previousFolder = QDir::currentPath();
        // "startup.bip" is found in the current folder.
        QDir::setCurrent(scratch.path());
        copyFixture(QStringLiteral("startup.bip"), QStringLiteral("startup.bip"));
        qputenv("VISTREL5", scratch.filePath(QStringLiteral("resources")).toUtf8());
        for (const char* folder : {"Renderings", "Scenes", "Animations", "Favorites", "Backplates",
                                   "Textures", "Environments", "Materials", "Colors", "MaterialTemplates"})
            QDir().mkpath(scratch.filePath(QStringLiteral("resources/Vistrel 5/") + QLatin1String(folder)));
        VContextServices::install(&services);
        VContext::destroyInstance();
        context = VContext::instance();
        context->setApplicationFolder(QStringLiteral(VISTREL_PROGRAM_DIR));
    }

    void TearDown() override
    {
        window.reset();
        VContext::destroyInstance();
        VContextServices::install(nullptr);
        QDir::setCurrent(previousFolder);
    }

    // Builds the context (the configuration can be changed in `configure` before the window
    // reads it), then the window, and waits for the start scene to be ready.
    void start(VStartupOptions options, const std::function<void(VConfigurationContext&)>& configure = {})
    {
        context->initialize();
        connect();
        // The menus in English whatever the machine's locale (a test may choose another).
        configuration()->language = QStringLiteral("english");
        if (configure)
            configure(*configuration());
        window = std::make_unique<VMainWindow>(QStringLiteral("vistrel"), options);
        waitForStartup();
    }

    void waitForStartup()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->startupDone() || !services.exitCodes.isEmpty(); },
                                    kLoadTimeoutMs));
    }

    // A child of the window of that class: the features' docks, windows and pages (null while
    // the window has none).
    template <class T> T* child() const { return window->findChild<T*>(); }
    // The cloud plug-in's dock (null when the plug-in has none).
    QDockWidget* cloudDock() const { return window->findChild<QDockWidget*>(QStringLiteral("VLoftBayDock")); }
    // The entry of that text in the menu bar's menu of that title (null when there is none).
    QAction* menuEntry(const QString& menu, const QString& text) const
    {
        for (QAction* title : window->menuBar()->actions())
            if (title->menu() && title->text() == menu)
                for (QAction* action : title->menu()->actions())
                    if (action->text() == text)
                        return action;
        return nullptr;
    }
    // A feature's wiring.
    template <class Wiring> Wiring* wiring() const { return window->features().find<Wiring>(); }

    static VStartupOptions optionsFor(const QString& file)
    {
        VStartupOptions options;
        options.showSplash = false;
        options.file = file;
        options.noFileGiven = file.isEmpty();
        return options;
    }

    QString copyFixture(const QString& fixture, const QString& name) const
    {
        const QString target = scratch.filePath(name);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/") + fixture, target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    // The showroom sample as a writable scratch copy, with the thumbnail scene of the library
    // beside it (the program writes that scene beside itself); the showroom's path.
    QString copyShowroomWithLibraryScene() const
    {
        EXPECT_TRUE(QFile::copy(
            QStringLiteral(VISTREL_TEST_DATA "/../../src/main_window/res/vistrel_library_geometry.bip"),
            scratch.filePath(QStringLiteral("vistrel_library_geometry.bip"))));
        const QString showroom = scratch.filePath(QStringLiteral("showroom.bip"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/showroom.bip"), showroom));
        QFile::setPermissions(showroom, QFile::ReadOwner | QFile::WriteOwner);
        return showroom;
    }

    // A plastic material file of that name and diffuse colour ("r g b").
    static QByteArray plasticMaterialFile(const char* name, const char* colour)
    {
        return QByteArray("//--tvk:mat:3--\n// Vistrel material file\n#define material \"") + name +
               "\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color " + colour +
               "\n    \"roughness\" float 0.2\n  }\n  id 1\n}\n";
    }

    // The library materials "Red", "Green" and "Blue" in the scratch installation, then the
    // showroom as copyShowroomWithLibraryScene gives it; the showroom's path.
    QString copyShowroomWithRedGreenBlueMaterials() const
    {
        const struct {
            const char* name;
            const char* colour;
        } files[] = {{"Red", "0.8 0.05 0.05"}, {"Green", "0.05 0.7 0.1"}, {"Blue", "0.05 0.1 0.8"}};
        for (const auto& file : files)
            writeFile(QStringLiteral("resources/Vistrel 5/Materials/%1.mtl").arg(file.name),
                      plasticMaterialFile(file.name, file.colour));
        return copyShowroomWithLibraryScene();
    }

    QString writeFile(const QString& name, const QByteArray& text) const
    {
        const QString path = scratch.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    VConfigurationContext* configuration() const { return context->configuration(); }

    QStringList logTexts() const
    {
        QStringList texts;
        for (const LogEntry& entry : logEntries)
            texts << entry.text;
        return texts;
    }

    QTemporaryDir scratch;
    QString previousFolder;
    RecordingDesktopServices services;
    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
    VContext* context = nullptr;
    std::unique_ptr<VMainWindow> window;
    QList<LogEntry> logEntries;

  private:
    void connect()
    {
        if (VLogContext* log = context->log())
            QObject::connect(log, &VLogContext::logEntryAdded, log,
                             [this](const LogEntry& entry) { logEntries << entry; });
    }
};

// Pixels where one channel clearly leads the two others.
inline int countDominant(const QImage& image, int channel)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int values[3] = {c.red(), c.green(), c.blue()};
            const int own = values[channel];
            if (own > 60 && own > 2 * values[(channel + 1) % 3] && own > 2 * values[(channel + 2) % 3])
                ++count;
        }
    return count;
}

// What the view shows on the screen, painted now.
inline QImage viewPixels(QOpenGLWidget* view)
{
    view->repaint();
    QCoreApplication::processEvents();
    return view->screen()
        ->grabWindow(view->window()->winId())
        .copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()))
        .toImage();
}
