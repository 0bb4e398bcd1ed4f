// A question with a "Don't show this again" check box. ask() shows it unless the
// answer under the settings key was remembered before; only one answer (the caller's
// rememberedButton) is ever remembered, as an int under exactly that key.
#pragma once
#include <QDialog>
#include <QDialogButtonBox>

class QCheckBox;

class VDontShowAgainDialog : public QDialog
{
    Q_OBJECT
  public:
    using Button = QDialogButtonBox::StandardButton;

    VDontShowAgainDialog(QWidget* parent, const QString& title, const QString& text,
                         QDialogButtonBox::StandardButtons buttons, Button defaultButton);

    // The button that closed the dialog; Escape or the window's close gives the
    // Cancel button (or No, when there is no Cancel).
    Button answer() const { return m_answer; }
    bool dontShowAgain() const;

    static Button ask(QWidget* parent, const QString& key, const QString& title, const QString& text,
                      QDialogButtonBox::StandardButtons buttons, Button defaultButton,
                      Button rememberedButton);
    // The remembered answer under the key, or NoButton.
    static Button rememberedAnswer(const QString& key, Button rememberedButton);
    // Stores the answer when it is the remembered one and the box was ticked.
    static void remember(const QString& key, Button answer, bool dontShowAgain, Button rememberedButton);

  private:
    QDialogButtonBox* m_buttons;
    QCheckBox* m_dontShow;
    Button m_escape;
    Button m_answer;
};
