// The material-template editor window; the material-template issue fills it. Without signals
// it needs no meta-object code: this library links Qt Core only (the core links it), and the
// window is compiled where Qt Widgets is (the main window).
#pragma once
#include <QDialog>

class VMaterialTemplateDialog : public QDialog
{
  public:
    explicit VMaterialTemplateDialog(QWidget* mainWindow) : QDialog(mainWindow) {}
};
