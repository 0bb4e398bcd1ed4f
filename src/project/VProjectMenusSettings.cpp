// The Settings menu and the N key: every entry goes to the project window's Settings page,
// which applies the setting and shows it; the check marks are read afresh from the render API
// each time the menu opens.
#include "VContext.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VProjectMenus.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VResolutionPreset.h"
#include "VSettingsPage.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QMenu>

#include "tvkRT_api.h"
#include "tvkRT_settings.h"

// Null without a window or a Settings page; addSettingsEntries and toggle_nurbs both test for
// that.
VSettingsPage* VProjectMenus::settingsPage() const
{
    return window ? qobject_cast<VSettingsPage*>(window->page(VProjectWindow::Settings)) : nullptr;
}

// Builds the entries whether or not the Settings page exists, then connects them to it once. The
// page must be in the window by then, or the entries show their state but change nothing.
void VProjectMenus::addSettingsEntries(VMenuRegistry& menus)
{
    using namespace VMenuIds;
    QMenu* settings = menus.menu(Settings);
    QMenu* presets = menus.addSubmenu(SettingsResolution,
                                      menuText(QT_TRANSLATE_NOOP("VMainWindow", "Resolution Presets")));
    VResolutionPreset::fillMenu(presets);
    lockAspectAction =
        menus.addCheckAction(SettingsResolution, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Lock Aspect")));
    lockResolutionAction = menus.addCheckAction(
        SettingsResolution, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Lock Resolution")));
    selfShadowsAction =
        menus.addCheckAction(SettingsQuality, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Self Shadows")));
    globalIlluminationAction = menus.addCheckAction(
        SettingsQuality, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Global Illumination")));
    groundIlluminationAction = menus.addCheckAction(
        SettingsQuality, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Ground Illumination")));
    focusedCausticsAction =
        menus.addCheckAction(SettingsQuality, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Focused Caustics")));
    renderNurbsAction =
        menus.addCheckAction(SettingsQuality, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Render NURBS")));
    motionBlurAction =
        menus.addCheckAction(SettingsQuality, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Motion Blur")));
    connect(settings, &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowSettingsMenu);
    // Lets the render context correct the mark between two openings of the menu. setChecked does
    // not emit triggered, so such a report is not sent back to the page as a new request.
    connect(context->renderContext(), &VRenderContext::NURBSRendering, renderNurbsAction,
            &QAction::setChecked);

    VSettingsPage* page = settingsPage();
    if (!page)
        return;
    // One connection on the submenu serves every preset; the page receives the chosen entry
    // itself.
    connect(presets, &QMenu::triggered, page, &VSettingsPage::resolutionPresetAction);
    // All slots take a bool, so one loop can connect them. Qt flips the mark before it emits
    // triggered, so the page gets the wanted state: clicking an unchecked "Motion Blur" calls
    // setMotionBlur(true).
    const QList<QPair<QAction*, void (VSettingsPage::*)(bool)>> targets = {
        {lockAspectAction, &VSettingsPage::setKeepAspectRatio},
        {lockResolutionAction, &VSettingsPage::setLockResolution},
        {selfShadowsAction, &VSettingsPage::setDetailedShadows},
        {globalIlluminationAction, &VSettingsPage::setGlobalIllumination},
        {groundIlluminationAction, &VSettingsPage::setGroundIllumination},
        {focusedCausticsAction, &VSettingsPage::setFocusedCaustics},
        {renderNurbsAction, &VSettingsPage::setRenderNurbs},
        {motionBlurAction, &VSettingsPage::setMotionBlur}};
    for (const auto& [action, slot] : targets)
        connect(action, &QAction::triggered, page, slot);
}

// Without the render API the marks and the enabled states stay as they were at the last opening.
void VProjectMenus::aboutToShowSettingsMenu()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    // Each call asks for one setting and starts from a zeroed struct, so a value the API leaves
    // unfilled reads as 0 and its mark is off. The calls cannot be merged into one: focused
    // caustics, NURBS and motion blur all come back in extra.b, and the second argument selects
    // which of them it holds.
    auto read = [api](uint32_t mask, int extra) {
        tvkRT_settings settings{};
        api->get_settings(&settings, tvkRT_settings_mask(mask), extra);
        return settings;
    };
    lockAspectAction->setChecked(read(RTSET_KEEP_ASPECT, RTX_NONE).keep_aspect != 0);
    // Requested through RTSET_EXTRA like the three settings below, but read from a field of its
    // own instead of extra.b.
    lockResolutionAction->setChecked(read(RTSET_EXTRA, RTX_LOCK_RESOLUTION).lock_resolution != 0);
    selfShadowsAction->setChecked(read(RTSET_SHARP_SHADOWS, RTX_NONE).sharp_shadows != 0);
    globalIlluminationAction->setChecked(read(RTSET_GLOBAL_ILLUMINATION, RTX_NONE).global_illumination != 0);
    groundIlluminationAction->setChecked(read(RTSET_GROUND_ILLUMINATION, RTX_NONE).ground_illumination != 0);
    focusedCausticsAction->setChecked(read(RTSET_EXTRA, RTX_FOCUSED_CAUSTICS).extra.b != 0);
    // Without NURBS parts there is nothing to switch; the mark is left as it was.
    const tvkScene_manager* scene = context->sceneManager();
    // No scene counts the same as a scene whose special_count() is 0: the entry is disabled.
    const bool hasNurbs = scene && scene->special_count() > 0;
    renderNurbsAction->setEnabled(hasNurbs);
    if (hasNurbs)
        renderNurbsAction->setChecked(read(RTSET_EXTRA, RTX_NURBS).extra.b != 0);
    motionBlurAction->setEnabled(true);
    motionBlurAction->setChecked(read(RTSET_EXTRA, RTX_MOTION_BLUR).extra.b != 0);
}

// Needs both the API, to learn the present state, and the page, to apply the new one; if either is
// missing the key does nothing.
void VProjectMenus::toggle_nurbs()
{
    tvkRT_api* api = context->realtimeApi();
    VSettingsPage* page = settingsPage();
    if (!api || !page)
        return;
    tvkRT_settings settings{};
    // The state is asked of the renderer and not taken from the menu's mark, which may date from
    // the last opening. An extra.b of 0 leads to setRenderNurbs(true), any other value to
    // setRenderNurbs(false).
    api->get_settings(&settings, tvkRT_settings_mask(RTSET_EXTRA), RTX_NURBS);
    page->setRenderNurbs(settings.extra.b == 0);
}
