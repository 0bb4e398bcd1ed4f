// The queue's configuration file, how render jobs are cut into frame ranges, and the script
// every Slurm array runs, run here by the shell.
#include "fuzz/VFuzzQueueConfig.h"
#include "QueueConfig.h"
#include "QueueJob.h"
#include "RenderPlan.h"
#include "SlurmTaskRunner.h"
#include "TestWaits.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using RenderPlan::FrameRange;

// Zeta stands before Alpha so that a reader which sorted clusters by name would fail here. Zeta
// sets every key the test checks, while Alpha gives just its three paths and so shows the
// defaults.
TEST(QueueConfig, ReadsClustersInFileOrderWithPathsBesideTheFile)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile file(scratch.filePath(QStringLiteral("queue.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The jobs value holds both ';' and '#', which start a comment only at the head of a line;
    // cutting the value there would leave "/shared/jobs". Zeta writes spaces around '=' and Alpha
    // none, and both forms must read alike.
    file.write("; clusters\n[Zeta]\nbackend = slurm\ncores = 64\nslaves = 8\npartition = render\n"
               "vistrel = bin/vistrel\nrtslave = /opt/v/vistrel-rtslave\njobs = /shared/jobs;1#2\n\n"
               "# second\n[Alpha]\nvistrel=/v\nrtslave=/s\njobs=j\n");
    file.close();
    QString error;
    const auto config = QueueConfig::read(file.fileName(), &error);
    ASSERT_TRUE(config.has_value()) << error.toStdString();
    ASSERT_EQ(config->clusters.size(), 2);
    const QueueCluster& zeta = config->clusters[0];
    EXPECT_EQ(zeta.name, "Zeta");
    EXPECT_EQ(zeta.backend, QueueCluster::Backend::Slurm);
    EXPECT_EQ(zeta.cores, 64);
    EXPECT_EQ(zeta.slaves, 8);
    EXPECT_EQ(zeta.partition, "render");
    // A relative path is resolved against the folder of the configuration file, not the working
    // directory. Absolute ones, like the two below, stay as written.
    EXPECT_EQ(zeta.vistrelProgram, scratch.filePath(QStringLiteral("bin/vistrel")));
    EXPECT_EQ(zeta.slaveProgram, "/opt/v/vistrel-rtslave");
    EXPECT_EQ(zeta.jobFolder, "/shared/jobs;1#2");
    const QueueCluster& alpha = config->clusters[1];
    EXPECT_EQ(alpha.name, "Alpha");
    // Keys left out fall back to the local backend with one core and one slave.
    EXPECT_EQ(alpha.backend, QueueCluster::Backend::Local);
    EXPECT_EQ(alpha.cores, 1);
    EXPECT_EQ(alpha.slaves, 1);
    EXPECT_EQ(alpha.jobFolder, scratch.filePath(QStringLiteral("j")));
}

TEST(QueueConfig, FaultsAreNamedWithTheirLine)
{
    const QString paths = QStringLiteral("vistrel=/v\nrtslave=/s\njobs=/j\n");
    const struct {
        QString text;
        // A fault tied to a line reads "q:line:". One known only once the whole text is read, such
        // as a missing path or no cluster at all, has just "q:". The unknown key case lacks its
        // paths too, so the line's own fault must win over the missing ones.
        const char* message;
    } cases[] = {
        {QStringLiteral("[A]\nbackend = pbs\n") + paths,
         "q:2: backend is \"local\" or \"slurm\", not \"pbs\""},
        {QStringLiteral("[A]\ncores = 0\n") + paths, "q:2: cores needs a whole number of at least 1"},
        {QStringLiteral("[A]\nslaves = two\n") + paths, "q:2: slaves needs a whole number of at least 1"},
        {QStringLiteral("[A]\ncolour = red\n"), "q:2: unknown key \"colour\""},
        {QStringLiteral("cores = 2\n"), "q:1: expected [cluster] or key = value"},
        {QStringLiteral("[A]\n") + paths + QStringLiteral("[A]\n"),
         "q:5: cluster \"A\" is empty or given twice"},
        {QStringLiteral("[A]\nvistrel=/v\njobs=/j\n"), "q: cluster \"A\" needs rtslave"},
        {QStringLiteral("; nothing\n"), "q: no cluster is configured"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(QueueConfig::parse(c.text, QStringLiteral("q"), &error).has_value()) << c.message;
        EXPECT_EQ(error, QLatin1String(c.message));
    }
}

TEST(RenderPlan, FramesAreSplitIntoNearlyEqualContiguousRanges)
{
    const struct {
        int first, last, slotCount;
        // Both ends of a range are inclusive, and the leading ranges take the remainder. 10..19 on
        // 4 slots is 10 frames, 2 each with 2 left over, giving sizes 3, 3, 2, 2. With fewer
        // frames than slots there are fewer ranges, never empty ones, and a last frame before the
        // first gives none.
        QList<FrameRange> ranges;
    } cases[] = {
        {0, 5, 3, {{0, 1}, {2, 3}, {4, 5}}},
        {0, 6, 3, {{0, 2}, {3, 4}, {5, 6}}},
        {10, 19, 4, {{10, 12}, {13, 15}, {16, 17}, {18, 19}}},
        {2, 3, 5, {{2, 2}, {3, 3}}},
        {4, 4, 3, {{4, 4}}},
        {0, 9, 1, {{0, 9}}},
        {5, 4, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " on " << c.slotCount);
        EXPECT_EQ(RenderPlan::splitFrames(c.first, c.last, c.slotCount), c.ranges);
    }
}

TEST(RenderPlan, OnlyAnimationsWritingFramesWithoutVideoOrTurntableAreSplit)
{
    const struct {
        // Splitting needs bits 2 and 8 set with 4 and 16 clear. 16 | 24 is simply 24, so that row
        // has 16 and 8 without 2.
        int flags;
        bool split;
    } cases[] = {
        {1, false},          // still
        {2 | 8, true},       // animation writing frames
        {2 | 4, false},      // animation into a video
        {2 | 4 | 8, false},  // frames and a video: the video needs every frame
        {2, false},          // an animation writing nothing
        {16 | 24, false},    // turntable
        {2 | 8 | 16, false}, // turntable animation
    };
    for (const auto& c : cases) {
        QueueJob job;
        job.typeFlags = c.flags;
        EXPECT_EQ(RenderPlan::splitsIntoRanges(job), c.split) << "flags " << c.flags;
    }
}

TEST(RenderPlan, TheSceneGivesItsFrameRange)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const struct {
        const char* text;
        // A range is found only when both keys are present, the first frame is not negative and
        // the last is not before it.
        bool found;
        FrameRange range;
    } cases[] = {
        {"module \"m\" {\n  \"animation_first_frame\" int 12\n  \"animation_last_frame\" int 40\n}\n",
         true,
         {12, 40}},
        {"module \"m\" {\n  \"animation_first_frame\" int 12\n}\n", false, {}},
        {"module \"m\" {\n  \"animation_first_frame\" int 9\n  \"animation_last_frame\" int 3\n}\n",
         false,
         {}},
        {"module \"m\" {\n  \"animation_first_frame\" int -2\n  \"animation_last_frame\" int 3\n}\n",
         false,
         {}},
    };
    for (const auto& c : cases) {
        const QString path = scratch.filePath(QStringLiteral("scene.bip"));
        QFile file(path);
        // Every case writes the same path, so the previous scene has to be emptied first; a
        // leftover last-frame key could make an incomplete scene look complete.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        FrameRange range;
        EXPECT_EQ(RenderPlan::sceneFrameRange(path, &range), c.found) << c.text;
        // After a failure the content of range is left unchecked, so callers should rely on the
        // return value alone.
        if (c.found) {
            EXPECT_EQ(range, c.range) << c.text;
        }
    }
}

// The array script hands its task exactly its own arguments, whatever characters they hold:
// nothing of them is run as shell text.
TEST(SlurmScript, EachTaskGetsItsOwnArgumentsVerbatim)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString script = scratch.filePath(QStringLiteral("array.sh"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SlurmTaskRunner::scriptText());
    file.close();
    // This file appears only if the shell runs text taken from an argument.
    const QString marker = scratch.filePath(QStringLiteral("touched"));
    // The first task has spaces that word splitting would break up. The second holds a command
    // substitution. The third closes a single quote, starts a new command, then adds a comment
    // sign and a wildcard.
    const QStringList tasks[] = {
        {QStringLiteral("-frames"), QStringLiteral("0:1"), QStringLiteral("/a b/scene one.bip")},
        {QStringLiteral("-frames"), QStringLiteral("2:3"),
         QStringLiteral("$(touch ") + marker + QStringLiteral(")")},
        {QStringLiteral("-frames"), QStringLiteral("4:5"),
         QStringLiteral("'; touch ") + marker + QStringLiteral(" #*")},
    };
    // The program the tasks run prints each of its arguments on a line of its own.
    const QString printer = scratch.filePath(QStringLiteral("print-arguments"));
    QFile program(printer);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // A for loop without a list walks the positional parameters, and the quoted "$a" with a fixed
    // format prints spaces, '%' and backslashes unchanged.
    program.write("#!/bin/sh\nfor a do printf '%s\\n' \"$a\"; done\n");
    // Closing flushes the text and releases the write handle; Linux refuses to execute a file
    // still open for writing.
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The shell takes the first entry as the script to run. The rest become its parameters: the
    // program, the number 3, then the nine arguments of all tasks in order, the same list for
    // every task.
    QStringList arguments{script, printer, QStringLiteral("3")};
    for (const QStringList& task : tasks)
        arguments << task;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        QProcess shell;
        // Starting from the system environment keeps PATH and the like; only the task index, which
        // Slurm would set for each array element, is added.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QString::number(index));
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), arguments);
        // False also means the shell never started, so the exit code and output are read only past
        // this point.
        ASSERT_TRUE(shell.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // The comparison is exact, so a lost, extra or split argument shows. "/a b/scene one.bip"
        // cut at its spaces would print three lines instead of one.
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
                  tasks[index].join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    // Checked after all tasks have run, so it covers both arguments that name the marker.
    EXPECT_FALSE(QFile::exists(marker));
}

// Every configuration the queue configuration's fuzz target starts from or once found is read
// from a file as the queue program reads it (the body checks).
TEST(QueueConfigFiles, FuzzCorpusReplays)
{
    // Requiring at least 1 keeps a corpus that yields nothing from passing unnoticed.
    EXPECT_GE(VFuzz::replayCorpusWithFolder(QStringLiteral(VISTREL_TEST_DATA "/fuzz/queue_config"),
                                            VFuzz::readQueueConfig),
              1);
}
