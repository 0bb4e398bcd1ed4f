// A line edit that colours itself by what it holds: red while enabled and empty, yellow while
// its validator does not accept the text, plain otherwise (and while disabled).
#pragma once
#include <QLineEdit>

class LineEdit : public QLineEdit
{
    Q_OBJECT

  public:
    using QLineEdit::QLineEdit;

    // The style sheet the current state calls for.
    QString validityStyle() const;

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void recolour();
};
