/*
 * Lets the user name and pick a colour, and accepts the input once the name is usable. The buttons
 * lead to accept(), which checks the text from name() and either warns and keeps the dialog open
 * or closes it. The caller then reads name() and color().
 */
#include "VAddColorDialog.h"

#include "VColor.h"
#include "VColorDialog.h"
#include "VColorGamma.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VPromptService.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

VAddColorDialog::VAddColorDialog(QWidget* parent, VColorLibraryGroup* group, const VColor& color,
                                 bool editMode)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_name(new QLineEdit),
      m_picker(new VColorDialog(VCOLOR::inverseGammaCorrect(color), nullptr, false, false, false)),
      m_group(group), m_editMode(editMode)
{
    setWindowTitle(editMode ? tr("Edit Color") : tr("Add Color"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Color name") + QLatin1Char(':')));
    nameRow->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &VAddColorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(m_picker, 1, Qt::AlignHCenter);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString VAddColorDialog::name() const
{
    // Trims the ends and collapses inner whitespace: "  Deep   Red " becomes "Deep Red", and a
    // name of blanks becomes empty.
    return m_name->text().simplified();
}

VColor VAddColorDialog::color() const
{
    return m_picker->currentColor();
}

void VAddColorDialog::accept()
{
    const QString text = name();
    if (text.isEmpty()) {
        VPromptService::warning(tr("Please specify a color name"), this, tr("Color Name"));
        m_name->setFocus();
        return;
    }
    // Editing skips this test, since an unchanged name would collide with the item itself; without
    // a group there is nothing to compare. The comparison is case-sensitive, so "red" is accepted
    // beside "Red".
    const bool taken = !m_editMode && m_group &&
                       std::any_of(m_group->items().cbegin(), m_group->items().cend(),
                                   [&text](const VColorLibraryItem* item) { return item->name() == text; });
    if (taken) {
        VPromptService::warning(tr("Color name already exists.") + QLatin1Char('\n') +
                                    tr("Please specify another name."),
                                this, tr("Color Name"));
        m_name->setFocus();
        return;
    }
    QDialog::accept();
}
