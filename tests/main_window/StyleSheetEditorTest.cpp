// The style-sheet editor: loading, applying (an empty text removes the sheet), saving and
// opening ".style" files, and searching.
#include "VScriptedPromptService.h"
#include "VStyleSheetEditor.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace
{

// The editor works on real files in a temporary folder, while the scripted prompts stand in for
// the file choosers and the search box.
class StyleSheetEditor : public ::testing::Test
{
  protected:
    // The style sheet belongs to the whole application, so it is cleared to keep one test's sheet
    // from reaching the next.
    ~StyleSheetEditor() override { qApp->setStyleSheet(QString()); }
    QString write(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        // EXPECT, since ASSERT cannot be used in a function that returns a value. The file is
        // flushed and closed when it goes out of scope, so the returned path is ready to read.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir dir;
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
};

TEST_F(StyleSheetEditor, OpensWithTheConfiguredFileAndAppliesItsText)
{
    const QString sheet = write("a.style", "QWidget { color: red; }");
    VStyleSheetEditor editor(sheet);
    EXPECT_EQ(editor.textEditor()->toPlainText(), QStringLiteral("QWidget { color: red; }"));
    EXPECT_EQ(editor.size(), QSize(400, 600));

    editor.textEditor()->setPlainText(QStringLiteral("QLabel { color: blue; }"));
    editor.accept();
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel { color: blue; }"));

    editor.textEditor()->clear();
    // Accepting an empty text is what removes the sheet applied just before.
    editor.accept();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    // An unreadable file leaves the text as it is.
    editor.textEditor()->setPlainText(QStringLiteral("kept"));
    editor.loadFile(dir.filePath(QStringLiteral("missing.style")));
    EXPECT_EQ(editor.textEditor()->toPlainText(), QStringLiteral("kept"));
}

TEST_F(StyleSheetEditor, SavesAndOpensStyleFilesAndCancelledChoosersDoNothing)
{
    // The braces are needed: with round brackets this line would declare a function.
    VStyleSheetEditor editor{QString()};
    editor.textEditor()->setPlainText(QStringLiteral("QFrame { border: 1px; }"));
    // The old content has 26 characters and the new text 23, so a save that did not truncate the
    // file would leave "ger" at its end.
    const QString target = write("b.style", "old content that is longer");
    // Each queued entry answers one chooser. The save below uses this one up, so the first open
    // finds none and counts as cancelled.
    prompts.files.push_back({target});
    editor.saveStyleSheet();
    EXPECT_EQ(prompts.log.last(), QStringLiteral("save file: Save Style Sheet: Style Sheet (*.style)"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("QFrame { border: 1px; }"));

    editor.textEditor()->clear();
    editor.openStyleSheet(); // cancelled
    EXPECT_TRUE(editor.textEditor()->toPlainText().isEmpty());
    prompts.files.push_back({target});
    editor.openStyleSheet();
    EXPECT_EQ(editor.textEditor()->toPlainText(), QStringLiteral("QFrame { border: 1px; }"));
}

TEST_F(StyleSheetEditor, FindSelectsTheNextOccurrenceAndEmptyTextsDoNothing)
{
    VStyleSheetEditor editor{QString()};
    editor.textEditor()->setPlainText(QStringLiteral("a b a b a"));
    editor.findNext(); // before any Find: nothing
    EXPECT_FALSE(editor.textEditor()->textCursor().hasSelection());

    // An empty search text selects nothing.
    prompts.texts.push_back(QString());
    editor.find();
    EXPECT_FALSE(editor.textEditor()->textCursor().hasSelection());

    prompts.texts.push_back(QStringLiteral("b"));
    editor.find();
    // In "a b a b a" the letter b stands at positions 2 and 6. The search starts at the beginning
    // and findNext goes on behind the first match with the same text, without asking again.
    EXPECT_EQ(editor.textEditor()->textCursor().selectionStart(), 2);
    editor.findNext();
    EXPECT_EQ(editor.textEditor()->textCursor().selectionStart(), 6);
}

} // namespace
