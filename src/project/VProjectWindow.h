// The project dock with its pages (scene, material, environment, camera, settings), one tab
// each, kept in a page map by page type. Pages are added as they are built; today the
// Scene, Material, Environment, Camera and Settings pages are there.
#pragma once
#include <QDockWidget>
#include <QMap>

class VContext;
class VMaterialEditPage;
class VNode;
class VProjectMaterialModel;
class VTextIconTabWidget;

class VProjectWindow : public QDockWidget
{
    Q_OBJECT

  public:
    enum PAGETYPE { Scene = 1, Material = 2, Environment = 3, Camera = 4, Settings = 5 };

    VProjectWindow(VContext* context, QWidget* parent = nullptr);
    // Stores the window's geometry for the next run.
    ~VProjectWindow() override;

    // The one model of the in-project material thumbnails, shared by the material views.
    VProjectMaterialModel* materialModel() const { return materials; }
    VMaterialEditPage* materialEditPage() const { return materialPage; }
    // The page of that type; null when the window has none.
    QWidget* page(int type) const { return pages.value(type); }
    // Makes the page current without showing the dock (a type without page changes nothing).
    void showPage(int type);
    // The type of the current tab; 0 without pages.
    int currentPage() const;
    // A floating window gets back its stored geometry, else 300 x 700 with its top on the
    // screen that holds it.
    void restoreWindowGeometry();

  public slots:
    // Shows and raises the dock on the page (0 keeps the current one).
    void open(int type);
    // The Scene page shows the scene's information again (after a change of the scene units).
    void refreshSceneInformation();
    void currentTabChanged(int index);
    // The style the user picked for the tab headers, kept in the configuration.
    void tabHeaderStyleUpdated(int style);
    // Shows the Camera page with that camera selected (and so active).
    void editCamera(VNode* node);
    void showMaterialPage() { open(Material); }
    void showScenePage() { open(Scene); }

  signals:
    void opened();
    void closed();
    void forceDocking();

  private:
    // One tab with the label as its text and tooltip; the icon shows the active picture when
    // selected or under the mouse and the inactive one otherwise.
    void addPage(const QString& label, const QString& activeImage, const QString& inactiveImage, int type,
                 QWidget* page);

    VContext* context;
    VTextIconTabWidget* tabs;
    QMap<int, QWidget*> pages;
    VProjectMaterialModel* materials;
    VMaterialEditPage* materialPage = nullptr;
};
