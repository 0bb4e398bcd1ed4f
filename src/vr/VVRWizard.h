// The turntable wizard; its pages are not built yet. The render dialog comes as a plain widget
// (feature folders do not include each other).
#pragma once
#include <QDialog>

class VVRWizard : public QDialog
{
    Q_OBJECT

  public:
    VVRWizard(QWidget* mainWindow, QWidget* renderDialog) : QDialog(mainWindow), renderDialog(renderDialog) {}

    // Back to the first page with the pages reset.
    void restart() {}

  signals:
    void opened();
    void closed();

  private:
    QWidget* renderDialog;
};
