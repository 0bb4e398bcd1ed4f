// The about picture: a frameless card with the program version and a "Disclaimers" button,
// centred over the main window. A click anywhere else on it closes it.
#pragma once
#include <QDialog>
#include <QPixmap>

class QPushButton;
class VContext;

class VAboutDialog : public QDialog
{
    Q_OBJECT

  public:
    VAboutDialog(QWidget* centreOn, VContext* context);

    const QString& versionText() const { return version; }
    QPushButton* disclaimersButton() const { return disclaimersButtonObject; }
    // The top-left corner that centres a picture of this size on the given rectangle.
    static QPoint centredPosition(const QRect& on, const QSize& picture);
    // Runs the disclaimer dialog modally over the given parent (shared with the main window).
    static void runDisclaimerDialog(QWidget* parent);

  public slots:
    void disclaimers();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPixmap picture;
    QString version;
    QPushButton* disclaimersButtonObject = nullptr;
};
