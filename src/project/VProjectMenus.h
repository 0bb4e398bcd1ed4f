// The project window's menus in the menu bar: the Environment menu and the Camera menu. Their
// entries go to the window's Environment and Camera pages, and their check marks are read
// afresh each time a menu opens. The main window declares both menus and their groups and
// calls addEntries from its wiring; what only the window can do (the background switches, the
// twin key of "Next Camera") it receives through the signals.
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

class VProjectMenus : public QObject
{
    Q_OBJECT

  public:
    VProjectMenus(VContext* context, VProjectWindow* window, QObject* parent = nullptr);

    // Adds the Environment and Camera entries to their groups (VMenuIds.h).
    void addEntries(VMenuRegistry& menus);
    QAction* nextCameraEntry() const { return nextCameraAction; }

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

  signals:
    // The Background entries: the main window switches the background as one undo step.
    void showEnvironmentChosen();
    void showColorBackgroundChosen();
    void showBackplateChosen();
    // The Cameras submenu made its "Next Camera" entry anew.
    void nextCameraEntryMade(QAction* entry);

  private:
    void addEnvironmentEntries(VMenuRegistry& menus);
    void addCameraEntries(VMenuRegistry& menus);
    VEnvironmentPage* environmentPage() const;
    VCameraPage* cameraPage() const;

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
};
