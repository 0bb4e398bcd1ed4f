// The built program comes up as a window on a scene: run once on the display the test is given
// (a virtual one in CI), and ended by the test once the scene is ready.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProgramWindow, ComesUpOnTheSceneNamedOnTheCommandLine)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString scene = scratch.filePath(QStringLiteral("cube.bip"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/box.bip"), scene));
    // An installed program finds its resource folders; here they are made in the scratch folder.
    for (const char* folder : {"Renderings", "Scenes", "Animations", "Favorites", "Backplates", "Textures",
                               "Environments", "Materials", "Colors", "MaterialTemplates"})
        QDir().mkpath(scratch.filePath(QStringLiteral("resources/Vistrel 5/") + QLatin1String(folder)));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL5"), scratch.filePath(QStringLiteral("resources")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(scratch.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VISTREL_PROGRAM), {QStringLiteral("-nosplash"), scene});
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForStarted(30000));

    // The window reports its title once the start scene has rendered its first frame.
    const QByteArray expected = "Scene ready: Vistrel 5.0  - cube.bip  - 64 bit";
    QByteArray output;
    while (!output.contains(expected) && program.state() == QProcess::Running &&
           program.waitForReadyRead(120000))
        output += program.readAll();
    output += program.readAll();
    const bool stillRunning = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished(30000);
    EXPECT_TRUE(output.contains(expected)) << output.toStdString();
    EXPECT_TRUE(stillRunning) << "the window closed by itself";
}
