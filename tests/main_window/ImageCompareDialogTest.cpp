// The compare dialog: preview sizes, the buttons offered, the answer and the for-all flag,
// and what a file that cannot be read shows.
#include "VImageCompareDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

QStringList buttonTexts(const VImageCompareDialog& dialog)
{
    QStringList texts;
    for (QAbstractButton* button : dialog.buttonBox()->buttons())
        texts << button->text();
    return texts;
}

// Matches the exact text and gives null when the mask offers no such button. The tests click the
// result directly, so they ask for texts that their mask includes.
QAbstractButton* button(const VImageCompareDialog& dialog, const QString& text)
{
    for (QAbstractButton* candidate : dialog.buttonBox()->buttons())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// findChildren searches recursively, so labels nested inside other child widgets are found too.
QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(ImageCompareDialog, PreviewsShrinkByAWholeFactor)
{
    struct Case {
        QSize image;
        QSize preview;
    };
    // The expected sizes fit dividing both sides by the longer side / 256 in whole numbers: 2000 /
    // 256 gives 7, so 2000x1000 becomes 285x142. At 511 the factor is still 1, so a preview can be
    // larger than 256.
    const Case cases[] = {
        {{2000, 1000}, {285, 142}}, {{1000, 1000}, {333, 333}}, {{300, 200}, {300, 200}},
        {{1000, 2000}, {142, 285}}, {{100, 40}, {100, 40}},     {{511, 511}, {511, 511}},
    };
    for (const Case& test : cases) {
        QImage image(test.image, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_EQ(VImageCompareDialog::previewOf(image).size(), test.preview) << test.image.width();
    }
    // A null image has no size to divide; a 256x256 picture stands in for it.
    EXPECT_EQ(VImageCompareDialog::previewOf(QImage()).size(), QSize(256, 256));
}

class ImageCompareFiles : public ::testing::Test
{
  protected:
    // Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. The picture format follows from the suffix of the name.
    QString image(const QString& name, QSize size) const
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    // Removed with its contents when the fixture goes, so each test starts with an empty folder
    // and can reuse the same file names.
    QTemporaryDir folder;
};

TEST_F(ImageCompareFiles, OffersTheButtonsOfTheMaskAndShowsBothFiles)
{
    const QString old = image("old.png", {2000, 1000});
    const QString incoming = image("new.png", {300, 200});
    VImageCompareDialog dialog(old, incoming, nullptr, nullptr,
                               VImageCompareDialog::Overwrite | VImageCompareDialog::Skip);
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Overwrite", "Skip"}));
    EXPECT_EQ(dialog.oldPreviewImage().size(), QSize(285, 142));
    EXPECT_EQ(dialog.newPreviewImage().size(), QSize(300, 200));
    const QStringList texts = labelTexts(dialog);
    // The labels give the size of the file's image, not of the reduced preview checked above.
    EXPECT_TRUE(texts.contains(QStringLiteral("Dimensions: 2000x1000 px")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Dimensions: 300x200 px")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Size: %1 bytes").arg(QFileInfo(old).size())));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Compare the two items"));
    // Skip is the answer before any button is clicked.
    EXPECT_EQ(dialog.action(), VImageCompareDialog::Skip);

    // The mask 7 offers all three buttons, Rename included.
    VImageCompareDialog all(old, incoming, nullptr, nullptr, 7);
    EXPECT_EQ(buttonTexts(all).size(), 3);
    EXPECT_TRUE(buttonTexts(all).contains(QStringLiteral("Rename")));
}

TEST_F(ImageCompareFiles, TheAnswerAndTheForAllFlagAreKept)
{
    const QString old = image("old.png", {20, 10});
    const QString incoming = image("new.png", {20, 10});
    VImageCompareDialog dialog(old, incoming, nullptr, nullptr, 7);
    dialog.forAllBox()->setChecked(true);
    // click() runs the connected slots before it returns, so the answer and the result can be read
    // without exec().
    button(dialog, QStringLiteral("Overwrite"))->click();
    EXPECT_EQ(dialog.action(), VImageCompareDialog::Overwrite);
    EXPECT_TRUE(dialog.forAll());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    VImageCompareDialog renamed(old, incoming, nullptr, nullptr, 7);
    button(renamed, QStringLiteral("Rename"))->click();
    EXPECT_EQ(renamed.action(), VImageCompareDialog::Rename);
    EXPECT_FALSE(renamed.forAll());

    // Skip also accepts the dialog.
    VImageCompareDialog skipped(old, incoming, nullptr, nullptr, 3);
    button(skipped, QStringLiteral("Skip"))->click();
    EXPECT_EQ(skipped.action(), VImageCompareDialog::Skip);
    EXPECT_EQ(skipped.result(), QDialog::Accepted);
}

TEST_F(ImageCompareFiles, EscapeSkipsWithoutForAll)
{
    const QString old = image("old.png", {20, 10});
    VImageCompareDialog dialog(old, old, nullptr, nullptr, 3);
    // Ticked on purpose: the false forAll() below must come from the rejection and not from an
    // unticked box.
    dialog.forAllBox()->setChecked(true);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.action(), VImageCompareDialog::Skip);
    EXPECT_FALSE(dialog.forAll());
}

TEST_F(ImageCompareFiles, AFileThatCannotBeReadShowsThePlaceholder)
{
    const QString missing = folder.filePath("missing.png");
    const QString broken = folder.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These 13 characters are the "Size: 13 bytes" expected below; the size is read from the file
    // even though no image can be decoded.
    file.write("not a picture");
    // Closing flushes the text to disk before the dialog looks at the file.
    file.close();
    VImageCompareDialog dialog(missing, broken, nullptr, nullptr, 3);
    EXPECT_EQ(dialog.oldPreviewImage().size(), QSize(256, 256));
    EXPECT_EQ(dialog.newPreviewImage().size(), QSize(256, 256));
    const QStringList texts = labelTexts(dialog);
    // Both files fail to give an image, so the label has to appear twice; contains() would pass
    // with one.
    EXPECT_EQ(texts.count(QStringLiteral("Dimensions: 0x0 px")), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("Size: 0 bytes")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Size: 13 bytes")));
}

} // namespace
