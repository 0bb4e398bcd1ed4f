// The library dock with its pages; the asset-library issue fills it.
#pragma once
#include <QDockWidget>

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

    explicit VLibraryWindow(QWidget* parent = nullptr) : QDockWidget(parent) {}

    void loadGeometry() {}
    void updateColorTabEnabled(bool) {}
    void stopUpdateThreads() {}

  signals:
    void opened();
    void closed();
    void forceDocking();
};
