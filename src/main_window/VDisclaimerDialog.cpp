/*
 * Shows the text blocks of a resource in a grid, one row each, with a Close button below. The
 * constructor gets its rows from notices(); if the resource cannot be opened the list is empty and
 * only the button appears.
 */
#include "VDisclaimerDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

VDisclaimerDialog::VDisclaimerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Vistrel Disclaimers"));
    // CustomizeWindowHint with only the title hint asks for a title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* grid = new QGridLayout(this);
    const QPixmap badge(QStringLiteral(":/ui/notice_icon.png"));
    const QStringList texts = notices();
    for (int row = 0; row < texts.size(); ++row) {
        auto* logo = new QLabel;
        logo->setPixmap(badge);
        grid->addWidget(logo, row, 0, Qt::AlignRight);
        auto* notice = new QLabel(texts[row]);
        notice->setWordWrap(true);
        grid->addWidget(notice, row, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role in a button box, so its click is connected directly to make the
    // dialog end as accepted.
    connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(buttons, int(texts.size()), 0, 1, 2);
}

QStringList VDisclaimerDialog::notices()
{
    QFile file(QStringLiteral(":/ui/notices.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList blocks;
    // Splits at line breaks with nothing but white space between them, so "A\n \nB" gives "A" and
    // "B". Several blank lines in a row count as one gap, and blocks left empty are skipped.
    for (const QString& block :
         QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\\n\\s*\\n")))) {
        const QString text = block.trimmed();
        if (!text.isEmpty())
            blocks.append(text);
    }
    return blocks;
}
