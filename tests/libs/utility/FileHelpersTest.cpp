/*
 * Checks the helpers that compare, copy and remove files and folders against a real file system.
 * Each test builds a small tree with writeFile under the fixture's temporary folder, calls one
 * helper, and then looks at what is left on disk. Links get special attention, because following
 * one while copying or deleting would reach files outside the given tree.
 */
#include "VFileHelpers.h"
#include "FileTestSupport.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace
{

// googletest makes a new fixture for each test, so each gets its own empty folder, which
// QTemporaryDir deletes afterwards.
class FileHelpers : public testing::Test
{
  protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileHelpers, FilesIdenticalComparesContentNotJustSize)
{
    writeFile(path("a"), "hello");
    writeFile(path("same"), "hello");
    writeFile(path("other"), "hellO");
    writeFile(path("longer"), "hello!");
    writeFile(path("empty1"), "");
    writeFile(path("empty2"), "");
    // Large enough to need several blocks, differing only in the last one.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    writeFile(path("big1"), big);
    // Changing one byte keeps both files at 3145745 bytes, so sizes cannot settle it. The odd size
    // also leaves a short last block for power-of-two block sizes, and the change sits there.
    big[big.size() - 1] = 'y';
    writeFile(path("big2"), big);

    EXPECT_TRUE(filesIdentical(path("a"), path("a")));
    EXPECT_TRUE(filesIdentical(path("a"), path("same")));
    EXPECT_TRUE(filesIdentical(path("empty1"), path("empty2")));
    EXPECT_FALSE(filesIdentical(path("a"), path("other")));
    EXPECT_FALSE(filesIdentical(path("a"), path("longer")));
    EXPECT_FALSE(filesIdentical(path("big1"), path("big2")));
    // A folder, an empty path and missing files count as not identical. Two missing files must not
    // pass as equal just because neither yields any bytes.
    EXPECT_FALSE(filesIdentical(path("a"), dir.path()));
    EXPECT_FALSE(filesIdentical(path("a"), QString()));
    EXPECT_FALSE(filesIdentical(path("missing1"), path("missing2")));
}

TEST_F(FileHelpers, CopyFileRemovesTheDestinationOnlyWhenAsked)
{
    writeFile(path("source"), "new");
    writeFile(path("target"), "old");

    // The message is expected on stderr. Each capture has to be ended by GetCapturedStderr before
    // the next one starts.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(copyFile(path("source"), path("target"), false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not copy"), std::string::npos);
    // A refused copy must leave the old content untouched.
    EXPECT_EQ(readFile(path("target")), "old");

    EXPECT_TRUE(copyFile(path("source"), path("target"), true));
    EXPECT_EQ(readFile(path("target")), "new");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(copyFile(path("missing"), path("elsewhere"), true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Source file not readable:"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
}

TEST_F(FileHelpers, CopyDirectoryCopiesTheTreeAndKeepsExistingFiles)
{
    writeFile(path("src/top.txt"), "top");
    writeFile(path("src/sub/deep/leaf.txt"), "leaf");
    writeFile(path("src/.hidden"), "hidden");
    writeFile(path("dst/top.txt"), "kept");

    copyDirectory(path("src"), path("dst"));

    EXPECT_EQ(readFile(path("dst/top.txt")), "kept");
    EXPECT_EQ(readFile(path("dst/sub/deep/leaf.txt")), "leaf");
    // Hidden entries are not copied, at least at the top of the tree, so the result can hold less
    // than the source.
    EXPECT_FALSE(QFileInfo::exists(path("dst/.hidden")));

    copyDirectory(path("nothing-here"), path("dst2"));
    // A missing source must not leave an empty destination folder behind.
    EXPECT_FALSE(QFileInfo::exists(path("dst2")));
}

TEST_F(FileHelpers, CopyDirectoryDoesNotFollowALinkBackUpTheTree)
{
    writeFile(path("src/file.txt"), "x");
    // Following this link would enter src again as src/loop, then src/loop/loop, and so on.
    ASSERT_TRUE(QFile::link(path("src"), path("src/loop")));
    ASSERT_TRUE(QFile::link(path("src/file.txt"), path("src/filelink")));

    copyDirectory(path("src"), path("dst"));

    EXPECT_EQ(readFile(path("dst/file.txt")), "x");
    EXPECT_FALSE(QFileInfo::exists(path("dst/loop")));
    EXPECT_FALSE(QFileInfo::exists(path("dst/filelink")));
}

TEST_F(FileHelpers, RemoveDirectoryRemovesLinksButNotTheirTargets)
{
    writeFile(path("victim/keep.txt"), "precious");
    writeFile(path("tree/a.txt"), "a");
    writeFile(path("tree/sub/b.txt"), "b");
    ASSERT_TRUE(QFile::link(path("victim"), path("tree/sub/folderlink")));
    ASSERT_TRUE(QFile::link(path("victim/keep.txt"), path("tree/filelink")));
    // QFileInfo::exists follows links and reports false for this one. Removal code relying on it
    // would leave the link, and with it a folder that is not empty.
    ASSERT_TRUE(QFile::link(path("gone"), path("tree/dangling")));

    removeDirectory(path("tree"));

    EXPECT_FALSE(QFileInfo::exists(path("tree")));
    // A dangling link would pass the check above, so the name is also tested as a link.
    EXPECT_FALSE(QFileInfo(path("tree")).isSymLink());
    EXPECT_EQ(readFile(path("victim/keep.txt")), "precious");
}

TEST_F(FileHelpers, RemoveDirectoryLeavesAFolderWithHiddenEntries)
{
    writeFile(path("tree/.hidden"), "h");
    writeFile(path("tree/shown"), "s");
    removeDirectory(path("tree"));
    // The visible file goes, but the hidden one keeps the folder from being empty, so the folder
    // stays.
    EXPECT_TRUE(QFileInfo::exists(path("tree/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(path("tree/shown")));
    removeDirectory(QString()); // nothing to do, no harm
}

TEST_F(FileHelpers, RemoveDirectoryGivenALinkLeavesTheTargetAlone)
{
    writeFile(path("victim/keep.txt"), "precious");
    ASSERT_TRUE(QFile::link(path("victim"), path("link")));
    removeDirectory(path("link"));
    // Just the target is checked; whether the link itself survives is left open.
    EXPECT_EQ(readFile(path("victim/keep.txt")), "precious");
}
