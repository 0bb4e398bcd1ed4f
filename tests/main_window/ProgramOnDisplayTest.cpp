// The command-line render started on a display (xcb): a start-up failure goes to standard
// error and the exit status, never to a box that would wait for a click.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class ProgramOnDisplay : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    QTemporaryDir scratch;
};

// A copy of the program in a folder of its own lacks the cloud-sharing library beside it.
TEST_F(ProgramOnDisplay, MissingCloudLibraryEndsTheCommandLineRenderWithAMessage)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through scripts/with-display";
    const QString folder = scratch.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/vistrel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_PROGRAM), program));
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/libloftbay.so")));
    const QString scene = scratch.filePath(QStringLiteral("job.bip"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/box.bip"), scene));

    for (const char* mode : {"-server", "-render"}) {
        SCOPED_TRACE(mode);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL5"), scratch.filePath(QStringLiteral("resources")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(scratch.path());
        process.start(program, {QLatin1String(mode), scene});
        process.closeWriteChannel();
        // A box would keep the program waiting for ever; the bound only ends the test.
        const bool ended = process.waitForFinished(120000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the program waited (for a dialog?)";
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 255) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("Error: Could not find Loft Bay DLL!")))
            << errors.toStdString();
    }
}

} // namespace
