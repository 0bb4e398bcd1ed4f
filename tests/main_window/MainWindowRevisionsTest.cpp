// The main window's revision manager step and recent-file tooltips over the real window.
#include "MainWindowTestSupport.h"

#include "VMenu.h"
#include "VPixmapCache.h"
#include "VRevisionManager.h"
#include "tvkRT_api.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>

namespace
{

// A file that cannot be opened reads as empty, so this alone does not tell a missing file from an
// empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Selects the list entry of the given revision file in a filled dialog.
bool selectRevision(VRevisionManager& dialog, const QString& path)
{
    // Entries are matched by the absolute path kept in their user data, not by their visible text.
    // The dialog must have been filled first, otherwise the list has no row to match and the
    // result is false.
    QListWidget* list = dialog.revisionList();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == QFileInfo(path).absoluteFilePath()) {
            list->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

} // namespace

// Runs the revision dialog, the window's revert and save, and the recent-file list on real files
// in the scratch folder. An older revision is a file beside the scene with its number appended,
// such as `scene.bip.3`, while the number of the open scene is set through the realtime API. The
// revert tests fill the dialog, select a row and then revert, in that order, and compare file
// contents to see which scene ended up under which name.
class MainWindowRevisionsTest : public MainWindowTest
{
  protected:
    QString startOnBox()
    {
        const QString scene = copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"));
        // The callback adjusts the configuration as part of the start. Backups are switched on
        // with a depth of five, which the pruning test counts on.
        start(optionsFor(scene), [](VConfigurationContext& configuration) {
            configuration.enableBackupVersions = true;
            configuration.backupVersionCount = 5;
        });
        return scene;
    }
};

TEST_F(MainWindowRevisionsTest, RevertingMovesTheSceneAsideUnderItsRevisionNumber)
{
    const QString scene = startOnBox();
    // Revision 3 holds the cube while the open scene is the box, so the contents tell which of the
    // two a file came from.
    const QString three = copyFixture(QStringLiteral("cube.bip"), QStringLiteral("scene.bip.3"));
    VRevisionManager::setSceneRevision(context->realtimeApi(), 7);
    // Read before the revert, because afterwards the scene's path holds other content.
    const QByteArray current = contentOf(scene);

    VRevisionManager dialog(window.get(), context);
    dialog.populateRevisions();
    ASSERT_TRUE(selectRevision(dialog, three));
    // The result is the next number after the current one, 7 + 1 = 8, and not the number of the
    // selected revision 3. The scene that was current is kept as `.7`.
    EXPECT_EQ(dialog.revertToSelected(), 8);
    EXPECT_EQ(contentOf(scene + ".7"), current);
    EXPECT_EQ(contentOf(scene), contentOf(QStringLiteral(VISTREL_TEST_DATA "/cube.bip")));
}

TEST_F(MainWindowRevisionsTest, AFailedCopyPutsTheSceneFileBackAndRevertsNothing)
{
    const QString scene = startOnBox();
    const QString three = copyFixture(QStringLiteral("cube.bip"), QStringLiteral("scene.bip.3"));
    VRevisionManager::setSceneRevision(context->realtimeApi(), 7);
    const QByteArray current = contentOf(scene);

    VRevisionManager dialog(window.get(), context);
    dialog.populateRevisions();
    // The row is selected while the file still exists; the filled list keeps its entry after the
    // removal, so the failure comes up in the copy itself.
    ASSERT_TRUE(selectRevision(dialog, three));
    QFile::remove(three); // gone before the copy
    EXPECT_EQ(dialog.revertToSelected(), -1);
    EXPECT_EQ(contentOf(scene), current);
    // No `.7` may be left behind: the scene file is back under its own name, not duplicated.
    EXPECT_FALSE(QFileInfo::exists(scene + ".7"));
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral("warning: Revisions: Could not copy ")))
        << prompts.log.last().toStdString();
}

TEST_F(MainWindowRevisionsTest, TheWindowReopensTheRevertedSceneWithTheNextNumber)
{
    const QString scene = startOnBox();
    const QString three = copyFixture(QStringLiteral("cube.bip"), QStringLiteral("scene.bip.3"));
    VRevisionManager::setSceneRevision(context->realtimeApi(), 7);

    VRevisionManager dialog(window.get(), context);
    dialog.populateRevisions();
    ASSERT_TRUE(selectRevision(dialog, three));
    ASSERT_TRUE(window->revertToRevision(dialog)) << prompts.log.join(" | ").toStdString();
    // The cube scene is loaded and written back under the scene's name, revision 8.
    EXPECT_TRUE(contentOf(scene).contains("Cube:--tvk--"));
    // The window writes the loaded scene back, so the bytes need not equal the fixture's. Names
    // inside the file tell the scenes apart instead: `Sphere` belongs to the box scene, which is
    // now in `.7`.
    EXPECT_FALSE(contentOf(scene).contains("Sphere"));
    EXPECT_TRUE(contentOf(scene + ".7").contains("Sphere"));
    EXPECT_EQ(VRevisionManager::sceneRevision(context->realtimeApi()), 8);
    EXPECT_EQ(context->fileName(), scene);
}

TEST_F(MainWindowRevisionsTest, SavingPrunesTheLowestRevisionBeyondTheDepth)
{
    const QString scene = startOnBox();
    for (int revision : {2, 3, 4, 5, 6})
        writeFile(QStringLiteral("scene.bip.%1").arg(revision), "old");
    // With the scene at 7, the save below adds `scene.bip.7` to the five files written above.
    VRevisionManager::setSceneRevision(context->realtimeApi(), 7);
    ASSERT_TRUE(window->saveFile(true));
    // Six revisions (2 to 7) and a depth of five: only the lowest goes.
    EXPECT_EQ(VRevisionManager::listRevisions(scene),
              (QStringList{"scene.bip.3", "scene.bip.4", "scene.bip.5", "scene.bip.6", "scene.bip.7"}));
}

TEST_F(MainWindowRevisionsTest, RecentEntriesShowTheirSceneIconInATooltip)
{
    const QString scene = startOnBox();
    ASSERT_TRUE(window->saveFile(true)); // writes the icon of the view
    // A copy is not in the thumbnail cache: its icon is read from the file.
    const QString copy = scratch.filePath(QStringLiteral("copy.bip"));
    ASSERT_TRUE(QFile::copy(scene, copy));
    // Without this precondition the picture could come from the cache, and reading the icon from
    // the file would go untested.
    ASSERT_FALSE(context->thumbnailCache()->contains(copy));
    window->addRecentFile(copy);
    // The newest entry comes first, so the first action belongs to the copy just added.
    QAction* first = window->recentActions().first();
    ASSERT_EQ(first->text(), QDir::toNativeSeparators(copy));
    auto* menu = qobject_cast<VMenu*>(first->parent());
    ASSERT_NE(menu, nullptr);

    // The signal is emitted directly, so no real mouse movement is needed and the tooltip can be
    // checked right after it.
    emit menu->hovered(first);
    QWidget* tooltip = window->recentFileTooltip();
    ASSERT_NE(tooltip, nullptr);
    QStringList texts;
    bool picture = false;
    for (QLabel* label : tooltip->findChildren<QLabel*>()) {
        texts << label->text();
        picture = picture || !label->pixmap().isNull();
    }
    EXPECT_TRUE(picture);
    EXPECT_TRUE(texts.contains(QStringLiteral("copy.bip")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Last modified: ") +
                               QFileInfo(copy).lastModified().toString(Qt::TextDate)));
    // Showing the tooltip has put the icon into the cache, under the path with native separators.
    EXPECT_TRUE(context->thumbnailCache()->contains(QDir::toNativeSeparators(copy)));

    emit menu->hideTooltip();
    EXPECT_EQ(window->recentFileTooltip(), nullptr);
}

TEST_F(MainWindowRevisionsTest, TheRecentListKeepsTenAndDropsMissingFilesOnlyWhenAdding)
{
    startOnBox();
    QStringList files;
    // Eleven files for ten places: f10, added last, ends up first, f1 is last and f0 has dropped
    // out.
    for (int i = 0; i < 11; ++i)
        files << writeFile(QStringLiteral("f%1.bip").arg(i), "x");
    for (const QString& file : files)
        window->addRecentFile(file);
    // A reference, not a copy, so the checks further down see the list as later additions change
    // it.
    QStringList& recent = configuration()->recentFiles;
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), QDir::toNativeSeparators(files[10]));
    EXPECT_EQ(recent.last(), QDir::toNativeSeparators(files[1]));

    // Adding one already there moves it to the front without a copy.
    window->addRecentFile(files[5]);
    EXPECT_EQ(recent.first(), QDir::toNativeSeparators(files[5]));
    EXPECT_EQ(recent.count(QDir::toNativeSeparators(files[5])), 1);
    EXPECT_EQ(recent.size(), 10);

    // A file removed on disk stays until the next addition.
    QFile::remove(files[9]);
    EXPECT_TRUE(recent.contains(QDir::toNativeSeparators(files[9])));
    // f2 is already listed, so this only moves it to the front, yet it still drops the missing f9.
    // Ten entries become nine.
    window->addRecentFile(files[2]);
    EXPECT_FALSE(recent.contains(QDir::toNativeSeparators(files[9])));
    int shown = 0;
    for (QAction* action : window->recentActions())
        shown += action->isVisible() ? 1 : 0;
    // The visible menu actions have to shrink along with the list, so an action without an entry
    // must be hidden.
    EXPECT_EQ(shown, recent.size());
}
