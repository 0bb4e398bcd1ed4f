/*
 * Lets the user pick a colour group in a tree and type a colour name, and closes with OK only when
 * both are given. selectedGroup() and name() read the widgets directly, so the caller has to ask
 * before the dialog is destroyed.
 */
#include "VSaveColorToLibraryDialog.h"

#include "VColorGroupTree.h"
#include "VLibraryContext.h"
#include "VPromptService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

VSaveColorToLibraryDialog::VSaveColorToLibraryDialog(VLibraryContext* context)
    : m_name(new QLineEdit), m_tree(new VColorGroupTree(context->colorLibrary()))
{
    m_tree->populate(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &VSaveColorToLibraryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select a color group") + QLatin1Char(':')));
    layout->addWidget(m_tree);
    layout->addWidget(new QLabel(tr("Color name") + QLatin1Char(':')));
    layout->addWidget(m_name);
    layout->addWidget(buttons);
}

VColorLibraryGroup* VSaveColorToLibraryDialog::selectedGroup() const
{
    return m_tree->selectedGroup();
}

QString VSaveColorToLibraryDialog::name() const
{
    // Trims the ends and folds inner runs of white space: "  Dark   red " gives "Dark red", and a
    // name of blanks alone is empty to accept().
    return m_name->text().simplified();
}

void VSaveColorToLibraryDialog::accept()
{
    // Returning before QDialog::accept() keeps the dialog open, with the focus on the input still
    // needed.
    if (!selectedGroup()) {
        VPromptService::warning(tr("Please select a color group."), this, tr("Select color group"));
        m_tree->setFocus();
        return;
    }
    if (name().isEmpty()) {
        VPromptService::warning(tr("Please give the color a name."), this, tr("Color name"));
        m_name->setFocus();
        return;
    }
    QDialog::accept();
}
