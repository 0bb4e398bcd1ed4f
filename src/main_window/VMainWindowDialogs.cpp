// The small dialogs the main window opens: stereoscopic settings and the style-sheet editor.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VMainWindow.h"
#include "VStereoscopicDialog.h"
#include "VStyleSheetEditor.h"

void VMainWindow::stereoscopicSettings()
{
    VStereoscopicDialog dialog(config(), context->renderContext(), this);
    dialog.exec();
}

void VMainWindow::openStyleSheetEditor()
{
    if (!styleSheetEditor) {
        VConfigurationContext* configuration = config();
        styleSheetEditor = new VStyleSheetEditor(configuration ? configuration->stylesheet : QString(), this);
    }
    styleSheetEditor->show();
    styleSheetEditor->raise();
}
