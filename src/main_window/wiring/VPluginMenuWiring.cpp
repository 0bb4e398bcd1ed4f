// The plug-ins' entries of the File menu. Each enabled plug-in that adds program-menu items
// (capability 8) hands one out; it goes to the insertion points 1 to 7, the ends of the File
// menu's groups, once every feature has added its own entries there. An item of kind 1 opens
// the renderings upload, one of kind 2 sends the library's selected items to its plug-in.
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VLibraryWiring.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInterface.h"
#include "VPluginMenuItem.h"

#include <QAction>
#include <QPointer>

namespace
{

// Plug-in entries of the program menu go to the File menu only.
constexpr int kFileMenu = 1;
// Capability bit of plug-ins with program-menu entries.
constexpr uint32_t kMenuItemCapability = 8;

class VPluginMenuWiring : public VFeatureWiring
{
  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        using namespace VMenuIds;
        // Insertion point n is the end of the File menu's n-th group.
        const char* const points[] = {FileNew,    FileOpen,    FileSave, FileRevisions,
                                      FileExport, FilePlugins, FileExit};
        for (int point = 1; point <= 7; ++point)
            addPluginMenuItems(menus, point, points[point - 1]);
    }

  private:
    // Inserts the plug-in entries of one insertion point.
    void addPluginMenuItems(VMenuRegistry& menus, int point, const char* group)
    {
        VPluginContext* plugins = context->plugins();
        if (!plugins)
            return;
        for (VPlugin* plugin : plugins->pluginsWithCapability(kMenuItemCapability, true)) {
            VPluginInterface* interface = plugin->instance();
            if (!interface)
                continue;
            VPluginMenuItem* item =
                interface->askObject<VPluginMenuItem>(VPluginInterface::GetProgramMenuItem);
            if (!item)
                continue;
            QAction* action = item->menu() == kFileMenu ? item->action() : nullptr;
            if (action && (item->anyPosition() != 0 || item->position() == point)) {
                connectKind(action, item->kind(), interface);
                const int separators = item->separators();
                if (separators & VPluginMenuItem::SeparatorBefore)
                    menus.addSeparator(group);
                menus.addAction(group, action);
                if (separators & VPluginMenuItem::SeparatorAfter)
                    menus.addSeparator(group);
            }
            if (!item->keptByPlugin())
                delete item;
        }
    }

    // What the action does besides the plug-in's own connections; once per action, however
    // many points it goes to.
    void connectKind(QAction* action, int kind, VPluginInterface* interface)
    {
        if (connected.contains(action))
            return;
        connected.append(action);
        if (kind == VPluginMenuItem::UploadRenderings) {
            connect(action, &QAction::triggered, &window, &VMainWindow::uploadRenderingsToGrabCAD);
        } else if (kind == VPluginMenuItem::SendSelectedItems) {
            QPointer<VPluginInterface> receiver(interface);
            VLibraryWiring* library = window.features().find<VLibraryWiring>();
            connect(action, &QAction::triggered, this, [library, receiver] {
                if (library && receiver)
                    library->sendPluginSelectedItems(receiver);
            });
        }
    }

    QList<QPointer<QAction>> connected;
};

} // namespace

// After every feature: the items go to the ends of the File menu's groups.
VISTREL_WIRING(VPluginMenuWiring, 1000);
