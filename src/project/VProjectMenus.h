// The project window's menus in the menu bar: the Environment, Camera and Settings menus and
// View > Scene Sets. Their entries go to the window's pages, and their check marks are read
// afresh each time a menu opens. The main window declares the menus and their groups and its
// wiring calls addEntries; what only the window can do (the background switches, the twin key
// of "Next Camera") it receives through the signals.
#pragma once
#include <QList>
#include <QObject>

class QAction;
class QMenu;
class VCameraPage;
class VContext;
class VEnvironmentPage;
class VMenuRegistry;
class VProjectWindow;
class VScenePage;
class VSettingsPage;

class VProjectMenus : public QObject
{
    Q_OBJECT

  public:
    VProjectMenus(VContext* context, VProjectWindow* window, QObject* parent = nullptr);

    // Adds the Environment, Camera and Settings entries and the Scene Sets submenu to their
    // groups (VMenuIds.h).
    void addEntries(VMenuRegistry& menus);
    QAction* nextCameraEntry() const { return nextCameraAction; }
    QAction* nextSceneSetEntry() const { return nextSceneSetAction; }

  public slots:
    void aboutToShowEnvironmentMenu();
    void environmentMenuTriggered(QAction* action);
    void aboutToShowEnvironmentBackgroundMenu();
    void environmentBackgroundMenuTriggered(QAction* action);
    void aboutToShowCameraMenu();
    // Rebuilds the Cameras submenu: "Next Camera" (made anew), then the live cameras.
    void aboutToShowCameraListMenu();
    void cameraListMenuTriggered(QAction* action);
    void aboutToShowCameraGridMenu();
    void cameraGridMenuTriggered(QAction* action);
    void nextCamera();
    void aboutToShowSettingsMenu();
    // N: switches NURBS rendering over to the other state.
    void toggle_nurbs();
    // Rebuilds the Scene Sets submenu after its two stepping entries.
    void aboutToShowModelSetMenu();
    void modelSetsAction(QAction* action);
    // The scene page's steps through the scene sets.
    void nextSceneSet();
    void previousSceneSet();

  signals:
    // The Background entries: the main window switches the background as one undo step.
    void showEnvironmentChosen();
    void showColorBackgroundChosen();
    void showBackplateChosen();
    // The Cameras submenu made its "Next Camera" entry anew.
    void nextCameraEntryMade(QAction* entry);

  private:
    // A menu text in the main window's translation context, which holds every menu text.
    static QString menuText(const char* source);

    void addEnvironmentEntries(VMenuRegistry& menus);
    void addCameraEntries(VMenuRegistry& menus);
    void addSettingsEntries(VMenuRegistry& menus);
    void addSceneSetEntries(VMenuRegistry& menus);
    VEnvironmentPage* environmentPage() const;
    VCameraPage* cameraPage() const;
    VSettingsPage* settingsPage() const;
    VScenePage* scenePage() const;

    VContext* context;
    VProjectWindow* window;
    QAction* backgroundEnvironmentAction = nullptr;
    QAction* backgroundColorAction = nullptr;
    QAction* backgroundBackplateAction = nullptr;
    QAction* groundShadowsAction = nullptr;
    QAction* groundReflectionsAction = nullptr;
    QAction* flattenGroundAction = nullptr;
    QMenu* cameraListMenu = nullptr;
    QAction* nextCameraAction = nullptr;
    QAction* lockCameraAction = nullptr;
    QAction* perspectiveAction = nullptr;
    QAction* orthographicAction = nullptr;
    QAction* stayAboveGroundAction = nullptr;
    QAction* groundGridAction = nullptr;
    // "None", "Halves", "Thirds", "Quarters", each carrying its grid kind.
    QList<QAction*> cameraGridActions;
    // Settings menu: check marks read afresh when it opens.
    QAction* lockAspectAction = nullptr;
    QAction* lockResolutionAction = nullptr;
    QAction* selfShadowsAction = nullptr;
    QAction* globalIlluminationAction = nullptr;
    QAction* groundIlluminationAction = nullptr;
    QAction* focusedCausticsAction = nullptr;
    QAction* renderNurbsAction = nullptr;
    QAction* motionBlurAction = nullptr;
    // View > Scene Sets: the two stepping entries stay, the list after them is rebuilt.
    QMenu* sceneSetMenu = nullptr;
    QAction* nextSceneSetAction = nullptr;
    QAction* previousSceneSetAction = nullptr;
};
