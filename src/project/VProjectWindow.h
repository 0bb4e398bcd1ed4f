// The project dock with its pages (scene, material, environment, camera, settings). The
// project-window issue builds the pages; until then the page map is empty.
#pragma once
#include <QDockWidget>
#include <QMap>

class VContext;

class VProjectWindow : public QDockWidget
{
    Q_OBJECT

  public:
    enum PAGETYPE { Scene = 1, Material = 2, Environment = 3, Camera = 4, Settings = 5 };

    VProjectWindow(VContext* context, QWidget* parent = nullptr);

    // Shows and raises the dock on the page (0 keeps the current one).
    void open(int page);
    // Makes the page current without showing the dock.
    void showPage(int page) { current = page; }
    int currentPage() const { return current; }
    void refreshSceneInformation() {}
    void restoreWindowGeometry() {}

    QMap<int, QWidget*> pages;

  signals:
    void opened();
    void closed();
    void forceDocking();

  private:
    VContext* context;
    int current = Scene;
};
