// The library dock. Until the tabbed window with every library is built it shows the
// Materials page alone.
#pragma once
#include <QDockWidget>

class VMaterialLibrary;
class VLibraryPage;

class VLibraryWindow : public QDockWidget
{
    Q_OBJECT

  public:
    enum PAGETYPE {
        Materials = 1,
        Colors = 2,
        Environments = 3,
        Backplates = 4,
        Textures = 5,
        Favorites = 6
    };

    // Without a material library the dock stays empty.
    explicit VLibraryWindow(QWidget* parent = nullptr, VMaterialLibrary* materials = nullptr);

    VLibraryPage* materialPage() const { return materials; }
    void loadGeometry() {}
    void updateColorTabEnabled(bool) {}
    void stopUpdateThreads();

  public slots:
    // Shows the dock with the page of that key in front (the Materials page is the only one).
    void showPage(int page);
    void toggle(bool on);

  signals:
    void opened();
    void closed();
    void forceDocking();

  private:
    VLibraryPage* materials = nullptr;
};
