/*
 * Asks a question and can later answer it from the settings instead. ask() runs the whole path:
 * rememberedAnswer() looks up the key, a dialog appears if nothing usable is stored, and
 * remember() may save the result. m_answer starts as the escape answer and changes only on a
 * button click, so closing the dialog in another way gives that answer.
 */
#include "VDontShowAgainDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

VDontShowAgainDialog::VDontShowAgainDialog(QWidget* parent, const QString& title, const QString& text,
                                           QDialogButtonBox::StandardButtons buttons, Button defaultButton)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    column->addWidget(label);
    m_dontShow = new QCheckBox(tr("Don't show this again"), this);
    column->addWidget(m_dontShow);
    m_buttons = new QDialogButtonBox(buttons, this);
    column->addWidget(m_buttons);
    // button() returns null when the default is not among the buttons shown.
    if (QPushButton* preferred = m_buttons->button(defaultButton)) {
        preferred->setDefault(true);
        preferred->setFocus();
    }
    // Yes and No give No, adding Cancel gives Cancel, and Ok alone gives NoButton.
    m_escape = (buttons & QDialogButtonBox::Cancel) ? QDialogButtonBox::Cancel
               : (buttons & QDialogButtonBox::No)   ? QDialogButtonBox::No
                                                    : QDialogButtonBox::NoButton;
    m_answer = m_escape;
    connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        m_answer = m_buttons->standardButton(button);
        // Only the escape button rejects. With Yes, No and Cancel, pressing No ends in Accepted,
        // so answer() is what tells Yes from No.
        done(m_answer == m_escape ? Rejected : Accepted);
    });
}

bool VDontShowAgainDialog::dontShowAgain() const
{
    return m_dontShow->isChecked();
}

VDontShowAgainDialog::Button VDontShowAgainDialog::rememberedAnswer(const QString& key,
                                                                    Button rememberedButton)
{
    // A missing key gives an invalid QVariant, and text that is no number converts to 0, the value
    // of NoButton, so neither passes the test below.
    const QVariant stored = QSettings().value(key);
    // Only the one answer the caller allows is trusted; anything else is asked again.
    if (stored.isValid() && stored.toInt() == int(rememberedButton) &&
        rememberedButton != QDialogButtonBox::NoButton)
        return rememberedButton;
    return QDialogButtonBox::NoButton;
}

void VDontShowAgainDialog::remember(const QString& key, Button answer, bool dontShowAgain,
                                    Button rememberedButton)
{
    // If Yes is the remembered button, ticking the box and pressing No stores nothing, and the
    // question appears again next time.
    if (dontShowAgain && answer == rememberedButton && answer != QDialogButtonBox::NoButton)
        QSettings().setValue(key, int(answer));
}

VDontShowAgainDialog::Button VDontShowAgainDialog::ask(QWidget* parent, const QString& key,
                                                       const QString& title, const QString& text,
                                                       QDialogButtonBox::StandardButtons buttons,
                                                       Button defaultButton, Button rememberedButton)
{
    const Button remembered = rememberedAnswer(key, rememberedButton);
    if (remembered != QDialogButtonBox::NoButton)
        return remembered;
    VDontShowAgainDialog dialog(parent, title, text, buttons, defaultButton);
    dialog.exec();
    remember(key, dialog.answer(), dialog.dontShowAgain(), rememberedButton);
    return dialog.answer();
}
