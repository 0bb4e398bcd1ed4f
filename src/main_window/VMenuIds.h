// The ids of the menu bar's menus and of the groups inside each, in their order. A feature
// adds its entries to a group by id (VMenuRegistry); a group ends where the next one begins.
#pragma once

namespace VMenuIds
{

// VMenuRegistry compares ids as whole strings and does not split them at the dot. What ties a
// group to its menu is the list passed to addMenu(), and that list also sets the order on screen.
inline constexpr char File[] = "File";
inline constexpr char FileNew[] = "File.New";
inline constexpr char FileOpen[] = "File.Open";
inline constexpr char FileSave[] = "File.Save";
inline constexpr char FileRevisions[] = "File.Revisions";
inline constexpr char FileExport[] = "File.Export";
inline constexpr char FilePlugins[] = "File.Plugins";
inline constexpr char FileExit[] = "File.Exit";

// An id without a dot names the menu itself. VMenuRegistry::menu() accepts it, but adding an
// existing action under it returns false, since that searches the groups alone.
inline constexpr char Edit[] = "Edit";
inline constexpr char EditUndo[] = "Edit.Undo";
inline constexpr char EditGeometry[] = "Edit.Geometry";
inline constexpr char EditUnits[] = "Edit.Units";
inline constexpr char EditPreferences[] = "Edit.Preferences";

inline constexpr char Environment[] = "Environment";
inline constexpr char EnvironmentEditors[] = "Environment.Editors";
inline constexpr char EnvironmentBackground[] = "Environment.Background";
// This id is also the beginning of the GroundShape one; whole-string matching keeps the two groups
// apart.
inline constexpr char EnvironmentGround[] = "Environment.Ground";
inline constexpr char EnvironmentGroundShape[] = "Environment.GroundShape";

inline constexpr char Camera[] = "Camera";
inline constexpr char CameraActive[] = "Camera.Active";
inline constexpr char CameraAdd[] = "Camera.Add";
inline constexpr char CameraProjection[] = "Camera.Projection";
inline constexpr char CameraNavigation[] = "Camera.Navigation";
inline constexpr char CameraGuides[] = "Camera.Guides";
inline constexpr char CameraBackplate[] = "Camera.Backplate";

// Group ids must differ across all menus, because the lookup stops at the first match.
inline constexpr char Render[] = "Render";
inline constexpr char RenderRealtime[] = "Render.Realtime";
inline constexpr char RenderScreenshot[] = "Render.Screenshot";
inline constexpr char RenderNetwork[] = "Render.Network";
inline constexpr char RenderFinal[] = "Render.Final";

inline constexpr char Settings[] = "Settings";
inline constexpr char SettingsResolution[] = "Settings.Resolution";
inline constexpr char SettingsQuality[] = "Settings.Quality";

inline constexpr char View[] = "View";
inline constexpr char ViewSceneSets[] = "View.SceneSets";
inline constexpr char ViewModes[] = "View.Modes";
inline constexpr char ViewOverlays[] = "View.Overlays";
inline constexpr char ViewDisplay[] = "View.Display";
inline constexpr char ViewStereo[] = "View.Stereo";

inline constexpr char Window[] = "Window";
inline constexpr char WindowToolbars[] = "Window.Toolbars";
inline constexpr char WindowDocking[] = "Window.Docking";
inline constexpr char WindowCloud[] = "Window.Cloud";
// The feature windows and docks: a dock registered with an entry lands here.
inline constexpr char WindowWindows[] = "Window.Windows";
// An entry added to Window.Windows goes in before the first entry of this group, if there is one.
inline constexpr char WindowEditors[] = "Window.Editors";
inline constexpr char WindowStyles[] = "Window.Styles";

inline constexpr char Help[] = "Help";
inline constexpr char HelpManuals[] = "Help.Manuals";
inline constexpr char HelpLearning[] = "Help.Learning";
inline constexpr char HelpLegal[] = "Help.Legal";
inline constexpr char HelpUpdates[] = "Help.Updates";
inline constexpr char HelpAbout[] = "Help.About";

} // namespace VMenuIds
