// The Environment menu: the HDR editor and the ground entries go to the Environment page,
// which applies the setting and shows it; the background entries go to the main window.
// Check marks are read afresh from the render API each time a menu opens. The main window's
// declaration of the menus begins each group after the first with a separator. The texts keep
// the main window's translation context, which holds every menu text.
#include "VProjectMenus.h"

#include "VContext.h"
#include "VEnvironmentPage.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"

#include <QCoreApplication>
#include <QMenu>

#include "tvkRT_api.h"
#include "tvkRT_settings.h"

// Translates at run time, so the literals passed in are marked with QT_TRANSLATE_NOOP for the
// translation tools. Their context must match the one here, or the text stays untranslated.
QString VProjectMenus::menuText(const char* source)
{
    return QCoreApplication::translate("VMainWindow", source);
}

VProjectMenus::VProjectMenus(VContext* context, VProjectWindow* window, QObject* parent)
    : QObject(parent), context(context), window(window)
{
}

void VProjectMenus::addEntries(VMenuRegistry& menus)
{
    addEnvironmentEntries(menus);
    addCameraEntries(menus);
    addSettingsEntries(menus);
    addSceneSetEntries(menus);
}

// Null when there is no window or the page is of another type, so callers have to test the result.
VEnvironmentPage* VProjectMenus::environmentPage() const
{
    return window ? qobject_cast<VEnvironmentPage*>(window->page(VProjectWindow::Environment)) : nullptr;
}

// Creates the entries and connects each menu's opening to a method that sets the marks and its
// trigger to one that acts on the choice. The actions are kept in members so the handlers can tell
// them apart by pointer.
void VProjectMenus::addEnvironmentEntries(VMenuRegistry& menus)
{
    using namespace VMenuIds;
    QAction* hdriEditor =
        menus.addAction(EnvironmentEditors, menuText(QT_TRANSLATE_NOOP("VMainWindow", "HDRI Editor...")));
    QMenu* background =
        menus.addSubmenu(EnvironmentBackground, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Background")));
    // The three entries form no exclusive group, so a click toggles only the clicked mark. The
    // others are corrected when the submenu next opens.
    auto addCheck = [background](const char* text) {
        QAction* action = background->addAction(menuText(text));
        action->setCheckable(true);
        return action;
    };
    backgroundEnvironmentAction = addCheck(QT_TRANSLATE_NOOP("VMainWindow", "Lighting Environment"));
    backgroundColorAction = addCheck(QT_TRANSLATE_NOOP("VMainWindow", "Color"));
    backgroundBackplateAction = addCheck(QT_TRANSLATE_NOOP("VMainWindow", "Backplate Image"));
    connect(background, &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowEnvironmentBackgroundMenu);
    connect(background, &QMenu::triggered, this, &VProjectMenus::environmentBackgroundMenuTriggered);
    groundShadowsAction =
        menus.addCheckAction(EnvironmentGround, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Ground Shadows")));
    groundReflectionsAction = menus.addCheckAction(
        EnvironmentGround, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Ground Reflections")));
    flattenGroundAction = menus.addCheckAction(EnvironmentGroundShape,
                                               menuText(QT_TRANSLATE_NOOP("VMainWindow", "Flatten Ground")));
    QMenu* environment = menus.menu(Environment);
    connect(environment, &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowEnvironmentMenu);
    connect(environment, &QMenu::triggered, this, &VProjectMenus::environmentMenuTriggered);
    // This connection is made once, so the page must exist by the time the entries are added. The
    // ground entries look the page up only when triggered.
    if (VEnvironmentPage* page = environmentPage())
        connect(hdriEditor, &QAction::triggered, page, &VEnvironmentPage::showHDREditor);
}

// Testing one action is enough, as the three are created together. If the settings cannot be read,
// the marks stay as they were. setChecked does not emit triggered, so setting a mark does not
// apply the setting again.
void VProjectMenus::aboutToShowEnvironmentMenu()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api || !groundShadowsAction)
        return;
    tvkRT_settings settings{};
    if (!api->get_settings(
            &settings,
            tvkRT_settings_mask(RTSET_GROUND_SHADOWS | RTSET_GROUND_REFLECTIONS | RTSET_FLATTEN_GROUND),
            RTX_NONE))
        return;
    groundShadowsAction->setChecked(settings.ground_shadows != 0);
    groundReflectionsAction->setChecked(settings.ground_reflections != 0);
    flattenGroundAction->setChecked(settings.flatten_ground != 0);
}

// Qt toggles a checkable action before it emits triggered, so isChecked is already the wanted
// state: clicking Ground Shadows while it is ticked passes false. Actions that match none of the
// three fall through without effect.
void VProjectMenus::environmentMenuTriggered(QAction* action)
{
    // The Background entries arrive here too; they have their own handler.
    VEnvironmentPage* page = environmentPage();
    if (!page || !action)
        return;
    if (action == groundShadowsAction)
        page->updateGroundShadows(action->isChecked());
    else if (action == groundReflectionsAction)
        page->updateGroundReflections(action->isChecked());
    else if (action == flattenGroundAction)
        page->updateGroundFlatten(action->isChecked());
}

// Reads only the two visibility settings and derives all three marks from them.
void VProjectMenus::aboutToShowEnvironmentBackgroundMenu()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api || !backgroundEnvironmentAction)
        return;
    tvkRT_settings settings{};
    if (!api->get_settings(
            &settings, tvkRT_settings_mask(RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE), RTX_NONE))
        return;
    backgroundEnvironmentAction->setChecked(settings.environment_visible);
    backgroundBackplateAction->setChecked(settings.backplate_visible);
    // Color has no setting of its own here: it is ticked when both the environment and the
    // backplate are hidden. If both are visible, both of their entries are ticked.
    backgroundColorAction->setChecked(!settings.environment_visible && !settings.backplate_visible);
}

// Emits a signal for the chosen entry and ignores its check state, so picking the entry that is
// already active asks for the same background again instead of switching it off.
void VProjectMenus::environmentBackgroundMenuTriggered(QAction* action)
{
    if (!action)
        return;
    if (action == backgroundEnvironmentAction)
        emit showEnvironmentChosen();
    else if (action == backgroundColorAction)
        emit showColorBackgroundChosen();
    else if (action == backgroundBackplateAction)
        emit showBackplateChosen();
}
