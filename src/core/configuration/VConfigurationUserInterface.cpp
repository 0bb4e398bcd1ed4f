// The "userinterface" section: windows, views, toolbars, library pages, recent files.
#include "VConfigurationContext.h"
#include "VConfigurationKey.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using Kind = VConfigurationKey::Kind;
using C = VConfigurationContext;

// The kind, not the member's type, picks the conversion, and the compiler does not check one
// against the other: a row pairing Kind::Int with a bool member would still build. Compare both
// with the member's declaration when adding a row. The order of the rows is the order of the
// elements in the saved file.
const C::KeyTable& C::userInterfaceKeys()
{
    // Bool rows accept only the exact text "true", so "1" or "True" in a hand-edited file turns
    // show_toolbar off. disable_outline_mode is an Int although its name sounds like a switch, so
    // it is stored as a number. Splitter rows carry two numbers: a list of 200, 600 and 50 is
    // saved as sz1 200 and sz2 600, and the 50 is lost. The colour and in-project pages have an
    // icon size and a list mode but no splitter row. language is written even when empty, while an
    // empty title leaves no element.
    static const KeyTable keys = {
        {"default_width", Kind::Int, &C::defaultWidth},
        {"default_height", Kind::Int, &C::defaultHeight},
        {"default_keep_aspect_ratio", Kind::Bool, &C::defaultKeepAspectRatio},
        {"default_lock_resolution", Kind::Bool, &C::defaultLockResolution},
        {"language", Kind::Text, &C::language},
        {"title", Kind::TextIfNotEmpty, &C::title},
        {"recentfile", Kind::RecentFiles, &C::recentFiles},
        {"space_navigator_major_axis", Kind::Bool, &C::spaceNavigatorMajorAxis},
        {"space_navigator_model_mode", Kind::Bool, &C::spaceNavigatorModelMode},
        {"space_navigator_sensitivity", Kind::Float, &C::spaceNavigatorSensitivity},
        {"show_advanced_materials", Kind::Bool, &C::showAdvancedMaterials},
        {"preference_position", Kind::Point, &C::preferencePosition},
        {"library_position", Kind::Point, &C::libraryPosition},
        {"library_size", Kind::Size, &C::librarySize},
        {"show_toolbar", Kind::Bool, &C::showToolbar},
        {"show_options_toolbar", Kind::Bool, &C::showOptionsToolbar},
        {"mainwindow_position", Kind::Point, &C::mainwindowPosition},
        {"settings_position", Kind::Point, &C::settingsPosition},
        {"settings_size", Kind::Size, &C::settingsSize},
        {"stylesheet", Kind::StyleSheet, &C::stylesheet},
        {"show_opengl_preview", Kind::Bool, &C::showOpenglPreview},
        {"use_slow_object_highlight", Kind::Bool, &C::useSlowObjectHighlight},
        {"disable_outline_mode", Kind::Int, &C::disableOutlineMode},
        {"disable_outline_limit", Kind::Int, &C::disableOutlineLimit},
        {"disable_object_moving", Kind::Bool, &C::disableObjectMoving},
        {"material_icon_size", Kind::Int, &C::materialIconSize},
        {"environment_icon_size", Kind::Int, &C::environmentIconSize},
        {"backplate_icon_size", Kind::Int, &C::backplateIconSize},
        {"texture_icon_size", Kind::Int, &C::textureIconSize},
        {"screenshot_icon_size", Kind::Int, &C::screenshotIconSize},
        {"inproject_icon_size", Kind::Int, &C::inprojectIconSize},
        {"color_icon_size", Kind::Int, &C::colorIconSize},
        {"favorites_icon_size", Kind::Int, &C::favoritesIconSize},
        {"material_list_mode", Kind::Bool, &C::materialListMode},
        {"environment_list_mode", Kind::Bool, &C::environmentListMode},
        {"backplate_list_mode", Kind::Bool, &C::backplateListMode},
        {"texture_list_mode", Kind::Bool, &C::textureListMode},
        {"screenshot_list_mode", Kind::Bool, &C::screenshotListMode},
        {"color_list_mode", Kind::Bool, &C::colorListMode},
        {"favorites_list_mode", Kind::Bool, &C::favoritesListMode},
        {"inproject_list_mode", Kind::Bool, &C::inprojectListMode},
        {"material_library_sizes", Kind::Splitter, &C::materialLibrarySizes},
        {"environment_library_sizes", Kind::Splitter, &C::environmentLibrarySizes},
        {"backplate_library_sizes", Kind::Splitter, &C::backplateLibrarySizes},
        {"texture_library_sizes", Kind::Splitter, &C::textureLibrarySizes},
        {"screenshot_library_sizes", Kind::Splitter, &C::screenshotLibrarySizes},
        {"favorites_library_sizes", Kind::Splitter, &C::favoritesLibrarySizes},
        {"toolbar_size", Kind::Int, &C::toolbarSize},
        {"toolbar_show_text", Kind::Bool, &C::toolbarShowText},
        {"stretch_toolbar", Kind::Bool, &C::stretchToolbar},
        {"auto_toolbar", Kind::Bool, &C::autoToolbar},
        {"show_welcome_window", Kind::Bool, &C::showWelcomeWindow},
        {"undo_camera_movements", Kind::Bool, &C::undoCameraMovements},
        {"ignore_material_library_incompatibility", Kind::Bool, &C::ignoreMaterialLibraryIncompatibility},
        {"background_brightness", Kind::Int, &C::backgroundBrightness},
        {"reverse_scrolling_camera_distance", Kind::Bool, &C::reverseScrollingCameraDistance},
        {"enable_window_docking", Kind::Bool, &C::enableWindowDocking},
        {"filter_state", Kind::Int, &C::filterState},
        {"enable_headsup_display", Kind::Bool, &C::enableHeadsupDisplay},
        {"enable_coordinate_legend", Kind::Bool, &C::enableCoordinateLegend},
        {"warning_change_scene_hierarchy", Kind::Bool, &C::warningChangeSceneHierarchy},
        {"enable_realtime_submenus", Kind::Bool, &C::enableRealtimeSubmenus},
        {"show_project_material_view_in_material_edit_tab", Kind::Bool,
         &C::showProjectMaterialViewInMaterialEditTab},
        {"tab_header_style_library", Kind::Int, &C::tabHeaderStyleLibrary},
        {"tab_header_style_project", Kind::Int, &C::tabHeaderStyleProject},
    };
    return keys;
}

// Reading can shorten recentFiles: of three recentfile elements, one naming a deleted file, two
// paths are kept, and the next save writes just those two. A file on a drive that is not connected
// at that moment counts as gone as well.
bool C::readUserInterfaceSection(QXmlStreamReader& reader)
{
    // Passing *this is what ties the shared table to one object, so several contexts can load
    // through the same rows without mixing their values.
    return VConfigurationRules::readKeys(reader, QStringLiteral("userinterface"), userInterfaceKeys(), *this);
}

// Each position and size is an element with attributes and no text, while recentFiles gives one
// element per path. The values come straight from the members, so window positions and splitter
// sizes have to be stored in the context before this call.
bool C::writeUserInterfaceSection(QXmlStreamWriter& writer)
{
    VConfigurationRules::writeKeys(writer, QStringLiteral("userinterface"), userInterfaceKeys(), *this);
    // Says only that the rows were handed to the writer; whether the device took them is known
    // from writer.hasError().
    return true;
}
