// The scenes kept beside the program: the start scene stays once there, the thumbnail scene
// follows the program's own.
#include "VResourceScenes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Returns nothing because ASSERT_TRUE needs a void function. A failed open fails the test but ends
// only this helper, so the caller still runs on. The file closes on return, so its bytes are on
// disk for the next step.
void write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// An unreadable file gives "<missing>" rather than empty bytes, so a copy that was never made
// shows up plainly in a failed comparison.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ResourceScenes, TheRuleDecidesWhetherAnExistingCopyIsReplaced)
{
    const QByteArray shipped("// the scene this program ships\n");
    const struct {
        const char* name;
        VResourceSceneCopy rule;
        const char* before; // nullptr: no file yet
        QByteArray after;
    } cases[] = {
        {"missing kept", VResourceSceneCopy::KeepExisting, nullptr, shipped},
        {"missing current", VResourceSceneCopy::KeepCurrent, nullptr, shipped},
        {"own kept", VResourceSceneCopy::KeepExisting, "// the user's own\n", "// the user's own\n"},
        {"stale replaced", VResourceSceneCopy::KeepCurrent, "// an older program's\n", shipped},
        {"current untouched", VResourceSceneCopy::KeepCurrent, "// the scene this program ships\n", shipped},
    };
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("shipped.bip"));
    write(source, shipped);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own target, named after the case, so no case sees a file left by an
        // earlier one.
        const QString target = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".bip"));
        if (c.before)
            write(target, c.before);
        EXPECT_TRUE(provideResourceScene(source, target, c.rule));
        // KeepExisting leaves the user's text although it differs from the shipped one;
        // KeepCurrent replaces text that differs. Without a file, both give the shipped text.
        EXPECT_EQ(read(target), c.after);
    }
}

TEST(ResourceScenes, AMissingResourceOrAnUnwritableFolderIsReported)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("shipped.bip"));
    write(source, "// shipped\n");
    // The parent folder is never made, so the copy cannot be created there.
    const QString nowhere = folder.filePath(QStringLiteral("no such folder/scene.bip"));
    EXPECT_FALSE(provideResourceScene(source, nowhere, VResourceSceneCopy::KeepCurrent));
    EXPECT_FALSE(QFile::exists(nowhere));
    const QString target = folder.filePath(QStringLiteral("scene.bip"));
    // Here the folder is fine but the source is absent; the failure must not leave an empty target
    // behind.
    EXPECT_FALSE(provideResourceScene(folder.filePath(QStringLiteral("gone.bip")), target,
                                      VResourceSceneCopy::KeepCurrent));
    EXPECT_FALSE(QFile::exists(target));
}
