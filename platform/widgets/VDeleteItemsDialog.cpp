/*
 * Shows a modal question above a read-only list of names and turns Yes into QDialog's accept and
 * No into its reject.
 */
#include "VDeleteItemsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

VDeleteItemsDialog::VDeleteItemsDialog(QWidget* parent, const QStringList& names, const QString& question)
    : QDialog(parent)
{
    setWindowTitle(tr("Delete"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* text = new QLabel(question, this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* list = new QListWidget(this);
    list->addItems(names);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // With no selection and no focus the list only displays names, and keys go to the buttons.
    list->setFocusPolicy(Qt::NoFocus);
    column->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
    QPushButton* no = buttons->button(QDialogButtonBox::No);
    // An auto-default Yes would react to Enter once focused. Without that, Enter falls to No, the
    // default, even after tabbing to Yes.
    buttons->button(QDialogButtonBox::Yes)->setAutoDefault(false);
    no->setDefault(true);
    no->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}
