// The options toolbar at the top of the main window. Its controls (pause, cores, camera
// modes, performance mode) come with their own work; the main window already connects the
// signals and calls refreshSettings after each load.
#pragma once
#include <QToolBar>

class VContext;

class VOptionsToolBar : public QToolBar
{
    Q_OBJECT

  public:
    explicit VOptionsToolBar(VContext* context, QWidget* parent = nullptr);

    // Reads the realtime settings it shows again.
    void refreshSettings() { ++refreshCount; }
    int refreshes() const { return refreshCount; }

  signals:
    void showHDRIEditor();
    void nextCamera();
    void previousCamera();
    void vr();
    void previousSceneSet();
    void nextSceneSet();
    void showMaterialTemplate();

  private:
    VContext* context;
    int refreshCount = 0;
};
