// The small panel that floats over the realtime view while a click mode waits for a pick:
// the mode's instruction and a Done button that ends the mode.
#pragma once
#include <QWidget>

class QLabel;
class QToolButton;
class VContext;

class VDoneControl : public QWidget
{
    Q_OBJECT

  public:
    explicit VDoneControl(VContext* context);

    QString title() const;

  signals:
    void resized();

  public slots:
    void showDone(const QString& title);
    void doneClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VContext* context;
    QToolButton* doneButton;
    QLabel* titleLabel;
};
