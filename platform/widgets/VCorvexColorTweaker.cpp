/*
 * Edits the caller's parameter entries in place. The constructor saves each colour entry and gives
 * it a swatch; a user colour is written to the entry before valuesUpdated() goes out, so listeners
 * read the new value. The same index links an entry, its saved value and its swatch. The entries
 * are not owned and must outlive the window, since reject() writes to them.
 */
#include "VCorvexColorTweaker.h"

#include "VColor.h"
#include "VColorWidget.h"
#include "tvkShader_edit_parm.h"
#include "base/tvk_types.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

namespace
{

void readRgb(const tvkShader_edit_parm& entry, float rgb[3])
{
    // Copies raw bytes, so the caller must have checked that the entry is a colour.
    std::memcpy(rgb, entry.value, 3 * sizeof(float));
}

void writeRgb(tvkShader_edit_parm& entry, const float rgb[3])
{
    std::memcpy(entry.value, rgb, 3 * sizeof(float));
}

QString entryName(const tvkShader_edit_parm& entry)
{
    // The bound keeps the read inside the field when a name fills it without a terminator.
    return QString::fromLatin1(entry.name, int(strnlen(entry.name, sizeof entry.name)));
}

} // namespace

VCorvexColorTweaker::VCorvexColorTweaker(tvkShader_edit_parm* a, tvkShader_edit_parm* b,
                                         tvkShader_edit_parm* c, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_entries{a, b, c}
{
    setWindowTitle(tr("Color Tweaker"));
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        tvkShader_edit_parm* entry = m_entries[i];
        if (!entry || entry->type != tvkCOLOR) {
            // The null also makes reject() skip this index, whose swatch pointer stays null.
            m_entries[i] = nullptr; // only colour values are three floats
            continue;
        }
        readRgb(*entry, m_saved[i].rgb);
        const VColor start(m_saved[i].rgb[0], m_saved[i].rgb[1], m_saved[i].rgb[2]);
        auto* swatch = new VColorWidget(QSize(64, 24), start.getQColor(), this);
        m_swatches[i] = swatch;
        // Taken from the grid rather than from i, so a skipped entry leaves no gap.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(entryName(*entry), this), row, 0);
        grid->addWidget(swatch, row, 1);
        // The signal carries the displayable colour, so what is written lies within 0..1.
        connect(swatch, qOverload<const QColor&>(&VColorWidget::colorUpdated), this,
                [this, i](const QColor& color) {
                    const VColor::RGB picked = VColor(color).getRGB();
                    const float rgb[3] = {picked.r, picked.g, picked.b};
                    writeRgb(*m_entries[i], rgb);
                    emit valuesUpdated();
                });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &VCorvexColorTweaker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VCorvexColorTweaker::reject);
    column->addWidget(buttons);
}

void VCorvexColorTweaker::center(QWidget* widget)
{
    if (!widget)
        return;
    // The size must be settled first, because the offset below uses it.
    adjustSize();
    const QPoint middle = widget->mapToGlobal(widget->rect().center());
    move(middle - QPoint(width() / 2, height() / 2));
}

void VCorvexColorTweaker::accept()
{
    // The entries already hold the picked colours, so there is nothing to write. Listeners hear
    // this before the dialog closes.
    emit valuesAccepted();
    QDialog::accept();
}

void VCorvexColorTweaker::reject()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]) {
            writeRgb(*m_entries[i], m_saved[i].rgb);
            // setColor() emits nothing, so the restored floats are not overwritten with the
            // swatch's rounded colour.
            m_swatches[i]->setColor(
                VColor(m_saved[i].rgb[0], m_saved[i].rgb[1], m_saved[i].rgb[2]).getQColor());
        }
    }
    // Sent once, after all entries are back, so a live view never sees a half-restored set.
    emit valuesUpdated();
    QDialog::reject();
}
