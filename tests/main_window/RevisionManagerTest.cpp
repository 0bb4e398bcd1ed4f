// Backup revisions beside a scene file (listing, order, the dialog's list and answers) and
// the scene icon read back from a scene file.
#include "VContext.h"
#include "VRevisionManager.h"
#include "VSceneIcon.h"
#include "VScriptedPromptService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Each test gets a fresh scratch folder and scripted prompts, so revision files and logged
// messages never carry over from one test to the next.
class RevisionFiles : public ::testing::Test
{
  protected:
    QString write(const QString& name, const QByteArray& content) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A 4 x 2 PNG of one colour, as hex after the given lead byte.
    static QByteArray iconHex(char lead, QRgb colour = qRgb(10, 200, 30))
    {
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The lead byte is a character, not a number: '0' is 0x30, so the hex text starts with 30,
        // followed by the PNG signature 89504e47.
        return (QByteArray(1, lead) + png).toHex();
    }

    QTemporaryDir folder;
    VScriptedPromptService prompts;
    // Declared after the prompts it points to, so it is destroyed before them.
    VPromptServiceGuard guard{&prompts};
};

// A revision is the scene's full name, one dot and digits alone. A sign, a space, a trailing
// letter or a second copy of the name disqualifies a file, and so does 99999999999, which is
// beyond a 32-bit int.
TEST_F(RevisionFiles, RevisionsAreOrderedByNumberAndOtherSuffixesAreNone)
{
    const QString scene = write("scene.bip", "scene");
    for (const char* name : {"scene.bip.2", "scene.bip.10", "scene.bip.1", "scene.bip.bak", "scene.bip.3x",
                             "other.bip.4", "scene.bipx.5", "scene.bip.+6", "scene.bip. 7", "scene.bip.-8",
                             "scene.bip.scene.bip.9", "scene.bip.99999999999"})
        write(QLatin1String(name), "old");
    // The order is numeric: sorted as text, scene.bip.10 would come before scene.bip.2.
    EXPECT_EQ(VRevisionManager::listRevisions(scene),
              (QStringList{"scene.bip.1", "scene.bip.2", "scene.bip.10"}));
    EXPECT_TRUE(VRevisionManager::listRevisions(folder.filePath("none.bip")).isEmpty());
}

// A usable icon line decodes to the byte 0x30 followed by an image. A line that fails this does
// not end the search: 0030ff decodes to a first byte of 0x00, and the good line after it is still
// found. Ten lines of x push the icon to line eleven, which is past the part that is searched.
TEST_F(RevisionFiles, TheSceneIconIsThePictureAfterTheLeadingZero)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool picture;
    };
    const QByteArray good = "icon bX" + iconHex('0');
    const Case cases[] = {
        {"plain", "//---tarvik:tsk: 5\n" + good + "\nimage {\n", true},
        {"commented", good + "// a comment\n", true},
        {"no lead byte", "icon bX" + iconHex('1') + "\n", false},
        {"broken then good", "icon bX0030ff\n" + good + "\n", true},
        {"not hex", "icon bXzz\n", false},
        {"eleventh line", QByteArray("x\n").repeated(10) + good + "\n", false},
        {"no icon", "image {\n}\n", false},
    };
    for (const Case& test : cases) {
        // The same file is rewritten for each case; opening it for writing drops the previous
        // text.
        const QPixmap icon = readSceneIcon(write(QStringLiteral("icon.bip"), test.text));
        EXPECT_EQ(!icon.isNull(), test.picture) << test.name;
        // The null check keeps a missing picture to one reported failure, without reading pixels
        // from an empty image.
        if (test.picture && !icon.isNull()) {
            EXPECT_EQ(icon.size(), QSize(4, 2)) << test.name;
            EXPECT_EQ(icon.toImage().pixel(1, 1), qRgb(10, 200, 30)) << test.name;
        }
    }
    EXPECT_TRUE(readSceneIcon(folder.filePath("missing.bip")).isNull());
}

// Adds a current scene to the fixture. The dialog takes the scene's name from the shared context,
// so the name has to be set before the list is filled.
class RevisionDialog : public RevisionFiles
{
  protected:
    void SetUp() override
    {
        scene = write("scene.bip", "current");
        VContext::instance()->setFileName(scene);
    }
    // The context outlives the test, so the name is cleared; otherwise later tests would see a
    // scene in a deleted folder.
    void TearDown() override { VContext::instance()->setFileName(QString()); }

    QString scene;
};

TEST_F(RevisionDialog, ListsEachRevisionAndTheLatestLast)
{
    // Revision 3 is written before revision 1, so the order in the list cannot come from the order
    // of creation.
    write("scene.bip.3", "icon bX" + iconHex('0') + "\nthree");
    write("scene.bip.1", "one");
    VRevisionManager dialog(nullptr, VContext::instance());
    dialog.populateRevisions();
    QListWidget* list = dialog.revisionList();
    // Two revisions plus the closing row for the scene file itself.
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().startsWith("scene.bip,  Revision 1,  "))
        << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().startsWith("scene.bip,  Revision 3,  "));
    // The row's text is for reading; the absolute path stored with it identifies the file.
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toString(),
              QFileInfo(folder.filePath("scene.bip.3")).absoluteFilePath());
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Latest revision"));
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).toString(), QFileInfo(scene).absoluteFilePath());
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(dialog.revertButton()->isEnabled());

    // Selecting revision 3 shows its icon; revision 1 has none and shows the empty picture.
    list->setCurrentRow(1);
    EXPECT_EQ(dialog.previewLabel()->pixmap().size(), QSize(4, 2));
    list->setCurrentRow(0);
    EXPECT_EQ(dialog.previewLabel()->pixmap().size(), QSize(256, 256));

    // "Latest revision" reverts nothing.
    list->setCurrentRow(2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.revertToSelected(), -1);
    list->setCurrentRow(0);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RevisionDialog, WithoutRevisionsTheDialogSaysSoAndCloses)
{
    write("scene.bip.bak", "not a revision");
    VRevisionManager dialog(nullptr, VContext::instance());
    // A new QDialog's result is already Rejected, so it is set to Accepted first; only then does
    // the later check show that filling an empty list rejected the dialog.
    dialog.setResult(QDialog::Accepted);
    dialog.populateRevisions();
    EXPECT_EQ(prompts.log, QStringList{"information: Revisions: No revisions available."});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(RevisionDialog, AcceptingWithoutASelectionAsksForOne)
{
    write("scene.bip.1", "one");
    VRevisionManager dialog(nullptr, VContext::instance());
    dialog.populateRevisions();
    // This drops the highlight but not the current row, so accept() has to go by the selection.
    dialog.revisionList()->clearSelection();
    // -1 is neither Accepted nor Rejected; if it is still there afterwards, accept() returned
    // without closing the dialog.
    dialog.setResult(-1);
    dialog.accept();
    EXPECT_EQ(prompts.log, QStringList{"warning: Revisions: Please select a revision to revert to."});
    EXPECT_EQ(dialog.result(), -1);
}

TEST_F(RevisionDialog, DeletingRemovesOnlyRevisionsAfterAYes)
{
    for (const char* name :
         {"scene.bip.1", "scene.bip.2", "scene.bip.bak", "scene.bip. 3", "scene.bip.scene.bip.4"})
        write(QLatin1String(name), "old");
    VRevisionManager dialog(nullptr, VContext::instance());
    dialog.populateRevisions();
    dialog.deleteAllRevisions(); // No (the default)
    // Of the five files only .1 and .2 count as revisions, and both survive the No.
    EXPECT_EQ(VRevisionManager::listRevisions(scene).size(), 2);
    prompts.answers.push_back(VPromptService::Yes);
    dialog.deleteAllRevisions();
    EXPECT_TRUE(VRevisionManager::listRevisions(scene).isEmpty());
    // Deletion follows the same strict naming as the listing, so files that merely look like
    // revisions stay.
    for (const char* kept : {"scene.bip.bak", "scene.bip. 3", "scene.bip.scene.bip.4"})
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QLatin1String(kept)))) << kept;
    EXPECT_TRUE(QFileInfo::exists(scene));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
