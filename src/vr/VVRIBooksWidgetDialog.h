// The notice shown after a turntable's widget bundle was written: where it is and how to use
// it, with a box that switches the notice off for the scene.
#pragma once
#include <QDialog>

class VVRSettings;

class VVRIBooksWidgetDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VVRIBooksWidgetDialog(VVRSettings* settings, QWidget* parent = nullptr);

  public slots:
    void onDontShowToggled(bool on);

  private:
    VVRSettings* settings;
};
