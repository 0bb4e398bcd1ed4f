// The import copy dialog offscreen with scripted conflict answers: identical files, skip and
// rename for all, renames onto taken names, a cancel half-way and the block size.
#include "LibraryTestSupport.h"
#include "VFileCopyProgress.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{

// The fixture carries a run's script and its record: answers and names are used up from the front,
// while asked gains one file name per conflict question. A test fills the script, calls run() and
// then compares asked and the files under out/. GoogleTest builds a new fixture for each test, so
// no leftover answers reach the next one.
class FileCopyProgressTest : public ::testing::Test
{
  protected:
    QString source(const QString& name, const QByteArray& bytes)
    {
        return writeFile(dir.filePath("in/" + name), bytes);
    }
    QString target(const QString& name) const { return dir.filePath("out/" + name); }

    // Runs the jobs with the scripted answers; every question is recorded.
    void run(const VFileCopyProgress::CopyJobs& jobs)
    {
        // Not every test writes a target first, so the folder may still be absent; mkpath also
        // succeeds when it is already there.
        QDir().mkpath(dir.filePath("out"));
        VFileCopyProgress dialog(jobs, nullptr);
        dialog.setConflictAsker([this](const QString& existing, const QString&, QWidget*) {
            // The path recorded is the one in conflict at that moment, so after a rename onto a
            // taken name the next entry is the taken name and not the first target.
            asked.append(QFileInfo(existing).fileName());
            // takeFirst() must not be called on an empty list. An unscripted question gets a
            // default Answer instead, and still shows up in asked.
            return answers.isEmpty() ? VFileCopyProgress::Answer{} : answers.takeFirst();
        });
        dialog.setRenamePrompt([this](QWidget*, const QString&, QString* answer) {
            // With no names left, the prompt reports false and leaves *answer untouched.
            if (names.isEmpty())
                return false;
            *answer = names.takeFirst();
            return true;
        });
        // Connected only when a test sets onBlock, because calling an empty std::function throws.
        // Capturing the dialog by reference is fine here: the connection ends with the dialog that
        // sends the signal.
        if (onBlock)
            QObject::connect(&dialog, &VFileCopyProgress::blockCopied,
                             [&](int job, qint64 bytes) { onBlock(dialog, job, bytes); });
        // The hooks have to be in place before this call. The dialog is destroyed when run()
        // returns and the tests read the files right after, so the copying has to finish inside
        // start().
        dialog.start();
    }

    QTemporaryDir dir;
    QStringList asked;
    QList<VFileCopyProgress::Answer> answers;
    QStringList names;
    std::function<void(VFileCopyProgress&, int, qint64)> onBlock;
};

} // namespace

TEST_F(FileCopyProgressTest, IdenticalFilesAskNothing)
{
    const QString in = source("same.png", "pixels");
    writeFile(target("same.png"), "pixels");
    run({{in, target("same.png")}});
    // The target would read the same after a skip or an overwrite, so the empty list is what shows
    // that no question was put.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(readFile(target("same.png")), "pixels");
}

TEST_F(FileCopyProgressTest, SkipForAllAsksOnce)
{
    VFileCopyProgress::CopyJobs jobs;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        jobs.append({source(name, "new"), target(name)});
        writeFile(target(name), "old");
    }
    // The second member makes the answer hold for all later conflicts, so one answer serves three
    // files. A second question would add b.png to asked.
    answers = {{VFileCopyProgress::Skip, true}};
    run(jobs);
    EXPECT_EQ(asked, QStringList({"a.png"}));
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(readFile(target(name)), "old") << name;
}

TEST_F(FileCopyProgressTest, OverwriteForAllReplacesWithoutAsking)
{
    VFileCopyProgress::CopyJobs jobs;
    for (const char* name : {"a.png", "b.png"}) {
        jobs.append({source(name, "new"), target(name)});
        writeFile(target(name), "old");
    }
    answers = {{VFileCopyProgress::Overwrite, true}};
    run(jobs);
    EXPECT_EQ(asked, QStringList({"a.png"}));
    EXPECT_EQ(readFile(target("a.png")), "new");
    EXPECT_EQ(readFile(target("b.png")), "new");
}

TEST_F(FileCopyProgressTest, RenameForAllStillAsksAtTheNextConflict)
{
    VFileCopyProgress::CopyJobs jobs;
    for (const char* name : {"a.png", "b.png"}) {
        jobs.append({source(name, QByteArray("new ") + name), target(name)});
        writeFile(target(name), "old");
    }
    // Unlike Skip and Overwrite, a Rename for all needs an answer per conflict, since each file
    // needs a name of its own.
    answers = {{VFileCopyProgress::Rename, true}, {VFileCopyProgress::Rename, true}};
    names = {"a2.png", "b2.png"};
    run(jobs);
    EXPECT_EQ(asked, QStringList({"a.png", "b.png"}));
    EXPECT_EQ(readFile(target("a2.png")), "new a.png");
    EXPECT_EQ(readFile(target("b2.png")), "new b.png");
    EXPECT_EQ(readFile(target("a.png")), "old");
}

TEST_F(FileCopyProgressTest, RenameOntoATakenNameAsksAgain)
{
    const QString in = source("a.png", "new");
    writeFile(target("a.png"), "old a");
    writeFile(target("taken.png"), "old taken");
    // Two answers go with three names. The first takes "taken.png", which is itself in conflict
    // and leads to the second question; the second has "../outside.png" refused and goes on to
    // "free.png" without another question.
    answers = {{VFileCopyProgress::Rename, false}, {VFileCopyProgress::Rename, false}};
    // A name with a separator is refused and asked for again; it never leaves the folder.
    names = {"taken.png", "../outside.png", "free.png"};
    run({{in, target("a.png")}});
    EXPECT_EQ(asked, QStringList({"a.png", "taken.png"}));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(readFile(target("free.png")), "new");
    EXPECT_EQ(readFile(target("taken.png")), "old taken");
    // Seen from out/, "../outside.png" would land in the root of the scratch folder, so that is
    // where it is looked for.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside.png")));
}

TEST_F(FileCopyProgressTest, CancelInTheThirdFileKeepsTwoAndLeavesNoTrace)
{
    VFileCopyProgress::CopyJobs jobs;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        // At 64 KiB a block, 100,000 bytes take two blocks (65,536 + 34,464), so a cancel at a
        // file's first block comes while it is still incomplete.
        jobs.append({source(name, QByteArray(100000, char('a' + i))), target(name)});
    }
    onBlock = [](VFileCopyProgress& dialog, int job, qint64) {
        // Jobs count from 0, so this is f2.bin; cancel() is called from inside the signal while
        // start() is still running.
        if (job == 2)
            dialog.cancel();
    };
    run(jobs);
    EXPECT_EQ(readFile(target("f0.bin")), QByteArray(100000, 'a'));
    EXPECT_EQ(readFile(target("f1.bin")), QByteArray(100000, 'b'));
    for (const char* gone : {"f2.bin", "f3.bin", "f4.bin"})
        EXPECT_FALSE(QFileInfo::exists(target(gone))) << gone;
}

TEST_F(FileCopyProgressTest, LargeFileIsCopiedInBlocksOf64KiB)
{
    QByteArray bytes(150000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QList<qint64> totals;
    int range = -1;
    // The signal passes the running total of the job and not the size of the block. The maximum is
    // read here because the dialog no longer exists once run() returns.
    onBlock = [&](VFileCopyProgress& dialog, int, qint64 total) {
        totals.append(total);
        range = dialog.maximum();
    };
    run({{source("big.bin", bytes), target("big.bin")}});
    // 65,536 + 65,536 + 18,928.
    EXPECT_EQ(totals, QList<qint64>({65536, 131072, 150000}));
    EXPECT_EQ(range, 150000);
    EXPECT_EQ(readFile(target("big.bin")), bytes);
}
