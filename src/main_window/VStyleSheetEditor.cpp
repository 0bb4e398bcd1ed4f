/*
 * Edits style sheet text in one plain text widget, which holds the working copy: applying and
 * saving both read the widget, and opening a file replaces its content. The accept and reject
 * slots are overridden without calling the base class, so neither button ends the dialog with a
 * result. The two search slots share searchText, which find sets and findNext reuses.
 */
#include "VStyleSheetEditor.h"

#include "VPromptService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

VStyleSheetEditor::VStyleSheetEditor(const QString& styleSheetFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Vistrel Style Sheet Editor"));
    // The editor's own sheet outranks the application's: a sheet that makes widgets absurdly
    // large leaves the editor at its size, so it can be edited back and applied again.
    setStyleSheet(
        QStringLiteral("* { min-width: 0px; min-height: 0px; max-width: 100000px; max-height: 100000px; }"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the captions change; the buttons keep their roles, so they still lead to accept and
    // reject.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Apply"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Close"));
    connect(buttons, &QDialogButtonBox::accepted, this, &VStyleSheetEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VStyleSheetEditor::reject);

    editor = new QPlainTextEdit(this);
    saveButton = new QPushButton(QStringLiteral("Save"), this);
    openButton = new QPushButton(QStringLiteral("Open"), this);
    connect(saveButton, &QPushButton::clicked, this, &VStyleSheetEditor::saveStyleSheet);
    connect(openButton, &QPushButton::clicked, this, &VStyleSheetEditor::openStyleSheet);

    auto* row = new QHBoxLayout;
    row->addWidget(saveButton);
    row->addWidget(openButton);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor);
    layout->addLayout(row);

    // The text widget has to exist by now, since loadFile writes into it.
    if (!styleSheetFile.isEmpty())
        loadFile(styleSheetFile);
    resize(400, 600);

    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            &VStyleSheetEditor::find);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this), &QShortcut::activated, this,
            &VStyleSheetEditor::findNext);
}

void VStyleSheetEditor::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Decoded with the local 8-bit encoding, the counterpart of toLocal8Bit in saveStyleSheet;
    // change both together, or text outside ASCII may not survive saving and reopening.
    editor->setPlainText(QString::fromLocal8Bit(file.readAll()));
}

void VStyleSheetEditor::accept()
{
    // Applies only: the editor stays open.
    qApp->setStyleSheet(editor->toPlainText());
}

void VStyleSheetEditor::reject()
{
    // QDialog calls reject for the Escape key too, so that also just hides the editor.
    hide();
}

void VStyleSheetEditor::openStyleSheet()
{
    const QString path = VPromptService::openFileName(this, QStringLiteral("Open Style Sheet"), QString(),
                                                      QStringLiteral("Style Sheet (*.style)"));
    if (!path.isEmpty())
        loadFile(path);
}

void VStyleSheetEditor::saveStyleSheet()
{
    const QString path = VPromptService::saveFileName(this, QStringLiteral("Save Style Sheet"), QString(),
                                                      QStringLiteral("Style Sheet (*.style)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // Truncate drops the old content first: 10 bytes saved over a file of 50 leave a file of 10.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(editor->toPlainText().toLocal8Bit());
}

void VStyleSheetEditor::find()
{
    const std::optional<QString> text =
        VPromptService::textInput(QStringLiteral("Find"), QString(), this, QStringLiteral("Find"));
    // No answer from the prompt counts as an empty text, which also forgets the previous search,
    // so findNext then does nothing.
    searchText = text.value_or(QString());
    if (!searchText.isEmpty())
        editor->find(searchText);
}

void VStyleSheetEditor::findNext()
{
    // The search runs forward from the text cursor, which the last match left at its end, so
    // repeated calls move from match to match. It does not wrap at the end of the text.
    if (!searchText.isEmpty())
        editor->find(searchText);
}
