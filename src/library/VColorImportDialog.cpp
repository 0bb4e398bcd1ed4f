/*
 * Shows how a colour file will be read and lets the user correct the guess before importing. The
 * first show reads a few lines, guesses separator and format from the first one and fills the
 * table; each click on a radio button parses the same lines again. The checked buttons are the
 * sole record of the choice, and importedColors uses them to parse the full file, so the dialog
 * object must still exist when the caller asks for the result.
 */
#include "VColorImportDialog.h"

#include "VColorCsvReader.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include "VPromptService.h"

#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int previewLineLimit = 10;

// The 'g' format drops trailing zeros, so 255 is shown as "255" and 0.5 as "0.5".
QString number(float value)
{
    return QStringLiteral("%1").arg(double(value), 0, 'g', -1);
}

} // namespace

// CustomizeWindowHint turns off the default title bar buttons, which leaves the title and the
// buttons inside the dialog.
VColorImportDialog::VColorImportDialog(const QString& filePath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_filePath(QDir::toNativeSeparators(filePath))
{
    setWindowTitle(tr("Import Colors"));

    auto* separatorBox = new QGroupBox(tr("Separated by"), this);
    auto* separatorLayout = new QHBoxLayout(separatorBox);
    m_separators = new QButtonGroup(this);
    // The position in this list becomes the button id, and loadPreview looks buttons up by
    // VColorCsvReader's separator values, so the order must match those values.
    const QStringList separatorNames = {tr("Comma"), tr("Semicolon"), tr("Tab")};
    for (int id = 0; id < separatorNames.size(); ++id) {
        auto* button = new QRadioButton(separatorNames.at(id), separatorBox);
        m_separators->addButton(button, id);
        separatorLayout->addWidget(button);
    }

    auto* formatBox = new QGroupBox(tr("Color Formats"), this);
    auto* formatLayout = new QGridLayout(formatBox);
    m_formats = new QButtonGroup(this);
    // The order is tied to the reader's format values in the same way.
    const QStringList formatNames = {tr("RGB"),  tr("RGB (0-1)"), tr("HEX"),
                                     tr("CMYK"), tr("HSV"),       tr("CIE-L*ab")};
    for (int id = 0; id < formatNames.size(); ++id) {
        auto* button = new QRadioButton(formatNames.at(id), formatBox);
        m_formats->addButton(button, id);
        // Three buttons to a row: id 4 lands in row 1, column 1.
        formatLayout->addWidget(button, id / 3, id % 3);
    }

    auto* previewBox = new QGroupBox(tr("Formatting"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_table = new QTableWidget(previewBox);
    previewLayout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Import"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(separatorBox);
    layout->addWidget(formatBox);
    layout->addWidget(previewBox);
    layout->addWidget(buttons);

    connect(m_separators, &QButtonGroup::idClicked, this, &VColorImportDialog::buttonClicked);
    connect(m_formats, &QButtonGroup::idClicked, this, &VColorImportDialog::buttonClicked);
}

// Gives -1 while no button is checked, which is the case until the preview has been loaded.
int VColorImportDialog::separator() const
{
    return m_separators->checkedId();
}

int VColorImportDialog::format() const
{
    return m_formats->checkedId();
}

void VColorImportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Empty preview lines mean that nothing has been loaded yet, so showing the dialog again keeps
    // the user's choice.
    if (m_previewLines.isEmpty())
        loadPreview();
}

// The text must contain %1, which is replaced by the file path.
void VColorImportDialog::failAndReject(const QString& text)
{
    VPromptService::warning(text.arg(m_filePath), this, tr("Import"));
    // Rejecting from inside the show would leave exec running; let the event loop start first.
    QTimer::singleShot(0, this, &QDialog::reject);
}

void VColorImportDialog::loadPreview()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        failAndReject(tr("Could not open %1 for import."));
        return;
    }
    m_previewLines = VColorCsvReader::readLines(file, previewLineLimit);
    if (m_previewLines.isEmpty()) {
        failAndReject(tr("Import file %1 is empty."));
        return;
    }
    // The separator comes first because the field count, from which the format is guessed, depends
    // on where the line is split.
    const VColorCsvReader::Separator separator = VColorCsvReader::guessSeparator(m_previewLines.first());
    const int fields = VColorCsvReader::fieldCount(m_previewLines.first(), separator);
    m_separators->button(separator)->setChecked(true);
    m_formats->button(VColorCsvReader::guessFormat(fields))->setChecked(true);
    // Checking a button from code does not emit idClicked, so the table has to be filled by an
    // explicit call. The id is ignored; both groups are read afresh.
    buttonClicked(0);
}

void VColorImportDialog::buttonClicked(int /*id*/)
{
    // clear() leaves the dimensions alone, so they are set again. There is one row per preview
    // line, and rows beyond the parsed entries stay blank.
    m_table->clear();
    m_table->setRowCount(int(m_previewLines.size()));
    const int fmt = format();
    // Two columns for swatch and name, then the values: one for HEX gives 3, four for CMYK give 6,
    // three for the others give 5.
    m_table->setColumnCount(fmt == VColorCsvReader::Hex ? 3 : fmt == VColorCsvReader::Cmyk ? 6 : 5);
    const QList<VImportedColor> entries = VColorCsvReader::parse(m_previewLines, separator(), fmt);
    for (int row = 0; row < entries.size(); ++row)
        fillPreviewRow(row, entries.at(row));
}

void VColorImportDialog::fillPreviewRow(int row, const VImportedColor& entry)
{
    QPixmap swatch(32, 32);
    swatch.fill(entry.color.getQColor());
    m_table->setItem(row, 0, new QTableWidgetItem(QIcon(swatch), QString()));
    m_table->setItem(row, 1, new QTableWidgetItem(entry.name));
    // A HEX entry is shown as one "#rrggbb" text taken from the colour, not from its values array.
    if (entry.format == VColorCsvReader::Hex) {
        m_table->setItem(row, 2, new QTableWidgetItem(entry.color.getQColor().name()));
        return;
    }
    const int count = VColorCsvReader::valueCount(entry.format);
    for (int i = 0; i < count; ++i)
        m_table->setItem(row, 2 + i, new QTableWidgetItem(number(entry.values[i])));
}

// Reads the file anew, because m_previewLines stops at previewLineLimit lines.
QList<VImportedColor> VColorImportDialog::importedColors() const
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return VColorCsvReader::parse(VColorCsvReader::readLines(file), separator(), format());
}
