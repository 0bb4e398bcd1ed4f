// The material-template editor's wiring: Window > Material Templates... and the options
// toolbar's button show the editor, made on first use.
#include "VFeatureWirings.h"
#include "VMainWindow.h"
#include "VMaterialTemplateDialog.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"

#include <QAction>
#include <QPointer>

namespace
{

// Shows one material-template editor from either the menu entry or the options toolbar; both reach
// editMaterialTemplates, which makes the dialog when there is none. closeSceneWindows deletes it,
// and the next request makes a new one.
class VMaterialTemplatesWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        QAction* entry =
            menus.addAction(VMenuIds::WindowEditors, tr("Material Templates") + QStringLiteral("..."));
        connect(entry, &QAction::triggered, this, &VMaterialTemplatesWiring::editMaterialTemplates);
    }

    void connectFeatures() override
    {
        connect(window.optionsToolBar(), &VOptionsToolBar::showMaterialTemplate, this,
                &VMaterialTemplatesWiring::editMaterialTemplates);
    }

    void closeSceneWindows() override
    {
        if (editor) {
            // Closing comes first so that the dialog can run its close handling; if that already
            // deleted it, data() is null and the delete does nothing.
            editor->close();
            delete editor.data();
        }
    }

    void editMaterialTemplates()
    {
        if (!editor)
            editor = new VMaterialTemplateDialog(&window);
        editor->show();
    }

  private:
    // The main window is the dialog's parent and may delete it too; QPointer then turns null
    // instead of dangling.
    QPointer<VMaterialTemplateDialog> editor;
};

} // namespace

VISTREL_WIRING(VMaterialTemplatesWiring, 80);
