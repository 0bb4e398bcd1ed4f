// Scene packages over the real window: File > Save Package... of a textured scene, and
// opening the package again into one chosen folder.
#include "MainWindowTestSupport.h"

#include "VFileEvents.h"
#include "VRenderContext.h"

#include <QCoreApplication>
#include <QImage>
#include <QLibrary>

#include <quazip/quazip.h>

// These tests save a textured scene as a package and open the package again, with dialog answers
// queued beforehand in `prompts`. The fixture lays out the scene, its images and a listener
// plug-in in the scratch folder before the window starts. The tests then drive `saveBundle` and
// `openBundle` and judge the result from the zip entries, the files on disk and the plug-in's own
// log. Each queued answer has to be in place before the window call that asks for it.
class MainWindowPackagesTest : public MainWindowTest
{
  protected:
    QString startOnTexturedScene()
    {
        for (const char* name : {"wood.png", "tiles.png"}) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkYellow);
            EXPECT_TRUE(image.save(scratch.filePath(QLatin1String(name))));
        }
        // A Radiance picture of one row and two pixels. The blank line ends the header, and the
        // pixel data is 2 x 4 = 8 bytes, a length passed explicitly so that the literal's closing
        // null stays out of the file.
        writeFile(QStringLiteral("sky.hdr"), QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n") +
                                                 QByteArray("\x80\x80\x80\x81\x80\x80\x80\x81", 8));
        const QString scene = copyFixture(QStringLiteral("textured.bip"), QStringLiteral("car.bip"));
        // A plug-in that follows scene and package saves.
        const QString plugins = scratch.filePath(QStringLiteral("plugins"));
        // `QFile::copy` creates no folders, so the whole path has to exist first.
        QDir().mkpath(plugins + QStringLiteral("/64"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/libpackagelistener.so"),
                                plugins + QStringLiteral("/64/libpackagelistener.so")));
        services.pluginFolder = plugins;
        start(optionsFor(scene));
        QDir().mkpath(scratch.filePath(QStringLiteral("out")));
        return scene;
    }

    QStringList pluginCalls() const
    {
        // Resolving from the same path the window was given reaches the copy already loaded in
        // this process, so the log read here is the one the running plug-in filled.
        QLibrary library(scratch.filePath(QStringLiteral("plugins/64/libpackagelistener.so")));
        auto log = reinterpret_cast<QStringList* (*)()>(library.resolve("testPluginLog"));
        return log ? *log() : QStringList{QStringLiteral("not loaded")};
    }

    // Gives the names in archive order, unsorted. A package that cannot be opened gives an empty
    // list and leaves `comment` untouched.
    static QStringList entriesOf(const QString& package, QString* comment = nullptr)
    {
        QuaZip zip(package);
        if (!zip.open(QuaZip::mdUnzip))
            return {};
        if (comment)
            *comment = zip.getComment();
        const QStringList names = zip.getFileNameList();
        zip.close();
        return names;
    }
};

TEST_F(MainWindowPackagesTest, APackageCarriesTheSceneAndEachImageOnceAndOpensInAChosenFolder)
{
    startOnTexturedScene();
    const QString package = scratch.filePath(QStringLiteral("out/car.vsp"));
    prompts.files.push_back({package});
    window->saveBundle();
    EXPECT_TRUE(prompts.log.contains(QStringLiteral("save file: Save Package: Vistrel Package (*.vsp)")))
        << prompts.log.join(" | ").toStdString();

    QString comment;
    QStringList entries = entriesOf(package, &comment);
    EXPECT_EQ(comment, QStringLiteral("VISTREL.PACKAGE"));
    ASSERT_FALSE(entries.isEmpty());
    // The scene has to be the first entry, so it is taken off before sorting; the order of the
    // images among themselves is left open.
    EXPECT_EQ(entries.takeFirst(), QStringLiteral("car.bip"));
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"sky.hdr", "tiles.png", "wood.png"}));
    EXPECT_FALSE(context->renderContext()->isPaused());
    // The plug-in hears of the package, not of the scene save inside it.
    EXPECT_EQ(pluginCalls().count(QStringLiteral("handleEvent 2")), 1)
        << pluginCalls().join(" | ").toStdString();
    EXPECT_EQ(pluginCalls().count(QStringLiteral("handleEvent 1")), 0);

    // Opened again into a folder of the user's choice: the scene there is opened next.
    const QString chosen = scratch.filePath(QStringLiteral("unpacked"));
    QDir().mkpath(chosen);
    prompts.answers.push_back(VPromptService::No); // "Keep files in a single folder"
    prompts.files.push_back({chosen});
    const QString scene = window->openBundle(package);
    EXPECT_EQ(scene, QDir(chosen).filePath(QStringLiteral("car.bip")));
    QStringList unpacked = QDir(chosen).entryList(QDir::Files);
    unpacked.sort();
    EXPECT_EQ(unpacked, (QStringList{"car.bip", "sky.hdr", "tiles.png", "wood.png"}));
    EXPECT_TRUE(QDir(configuration()->defaultTextureFolder()).entryList(QDir::Files).isEmpty());
    // `openBundle` only unpacks and posts the open event. The old scene stays current until that
    // event is delivered by hand below.
    EXPECT_NE(context->fileName(), scene);
    QCoreApplication::sendPostedEvents(window.get(), VOpenBIPFileEvent::kType);
    EXPECT_EQ(context->fileName(), scene);
}

TEST_F(MainWindowPackagesTest, AMissingImageAsksAndNoKeepsTheOldPackage)
{
    startOnTexturedScene();
    // Removed after the start, so the image is there while the scene loads and missing only when
    // the package is saved.
    QFile::remove(scratch.filePath(QStringLiteral("tiles.png")));
    const QString package = writeFile(QStringLiteral("out/car.vsp"), "old package");
    prompts.files.push_back({package});
    prompts.answers.push_back(VPromptService::No);
    window->saveBundle();
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("question: Save Package: Could not find the following file:\n"
                             "tiles.png\nDo you wish to continue to save the package?"));
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old package"));
    EXPECT_FALSE(context->renderContext()->isPaused());

    // Yes packs what there is.
    prompts.files.push_back({package});
    // The first save used up both queued answers, so the file and the reply are queued afresh.
    prompts.answers.push_back(VPromptService::Yes);
    window->saveBundle();
    QStringList entries = entriesOf(package);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"car.bip", "sky.hdr", "wood.png"}));
}
