// The render dialog's wiring: Render > Add to Queue and Render... with their keys, the main
// toolbar's render button, and the dialog itself, made on first use and shared by every entry
// that needs it (the turntable wizard is made over it).
#pragma once
#include "VFeatureWiring.h"

#include <QPointer>

class VRenderDialog;

class VRenderWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override;
    void connectFeatures() override;
    void closeSceneWindows() override;
    void quit() override;
    // A scene is ready: the dialog, if made, reads the scene's render record.
    void sceneReady();

    // The dialog, made on first use with the window as its owner.
    VRenderDialog* renderDialog();
    // Null until the dialog is first used.
    VRenderDialog* renderDialogWindow() const { return dialog; }

    // Render... (Ctrl+P): hides a visible render dialog, else shows and activates it.
    void render();
    void addToQueue();

  private:
    QPointer<VRenderDialog> dialog;
};
