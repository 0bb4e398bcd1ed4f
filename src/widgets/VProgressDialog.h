// A progress window with a text and one or two bars (the second one hidden until asked
// for), without close buttons: the work it shows ends it.
#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;

class VProgressDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit VProgressDialog(const QString& text, QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setRange2(int minimum, int maximum);
    void setSecondBarVisible(bool visible);

    QProgressBar* mainBar() const { return m_mainBar; }
    QProgressBar* secondBar() const { return m_secondBar; }
    QLabel* label() const { return m_label; }

  public slots:
    void setValue(int value);
    void setValue2(int value);

  private:
    QProgressBar* m_mainBar;
    QProgressBar* m_secondBar;
    QLabel* m_label;
};
