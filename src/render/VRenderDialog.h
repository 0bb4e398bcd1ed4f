// The render dialog of final renders; the render-output issue fills it.
#pragma once
#include <QDialog>

class VRenderDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VRenderDialog(QWidget* mainWindow) : QDialog(mainWindow) {}

    // Saves the scene into the queue folder and appends a job.
    void addToQueue() {}
    // The next output name after a save under a new name.
    void updateOutputName() {}

  signals:
    void saveIconData();
    void opened();
    void closed();
};
