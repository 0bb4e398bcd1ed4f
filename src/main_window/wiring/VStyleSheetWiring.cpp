// The style-sheet editor's wiring: Window > Stylesheet Editor... shows the editor, made once
// and kept, without blocking the window.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VStyleSheetEditor.h"

#include <QAction>
#include <QPointer>

namespace
{

class VStyleSheetWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        connect(menus.addAction(VMenuIds::WindowStyles, tr("Stylesheet Editor...")), &QAction::triggered,
                this, &VStyleSheetWiring::openStyleSheetEditor);
    }

    void openStyleSheetEditor()
    {
        // The QPointer turns null if Qt destroys the editor, so the next call makes a new one
        // instead of using a dangling pointer.
        if (!editor) {
            VConfigurationContext* configuration = context->configuration();
            // Without a configuration the editor starts from an empty text. The style sheet is
            // passed only here, so showing the kept editor again hands it nothing new.
            editor = new VStyleSheetEditor(configuration ? configuration->stylesheet : QString(), &window);
        }
        // show() changes nothing for an editor that is already visible; raise() is what brings it
        // in front of the windows covering it.
        editor->show();
        editor->raise();
    }

  private:
    QPointer<VStyleSheetEditor> editor;
};

} // namespace

VISTREL_WIRING(VStyleSheetWiring, 100);
