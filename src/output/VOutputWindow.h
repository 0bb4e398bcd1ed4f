// The window of a final render: the image view in the middle, the effects panel as a dock, a
// toolbar with stop, save, effects and zoom, and a status bar with zoom, render status and
// progress. The "qtgui" driver drives it through queued invocations and reads the image's stop
// flags, which the window sets for the user's stop and "Save and stop". When the render is
// over it takes the image and stays until the user closes it.
#pragma once
#include <QMainWindow>
#include <QString>
#include <QTimer>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class VColorManagement;
class VDoubleSlider;
class VEffectsPanel;
class VImageView;
class VOutputImage;
class tvkRT_api;
class tvkScene;

class VOutputWindow : public QMainWindow
{
    Q_OBJECT

  public:
    VOutputWindow(QWidget* parent, tvkScene* scene, tvkRT_api* api, const QString& title, VOutputImage* image,
                  const VColorManagement* colorManagement = nullptr);
    ~VOutputWindow() override;

    QMenu* createPopupMenu() override;

    VImageView* view = nullptr;
    VEffectsPanel* effectsPanel = nullptr;
    VDoubleSlider* zoomSlider = nullptr;
    QToolBar* toolbar = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* zoomLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QAction* stopAction = nullptr;
    QAction* zoomToFitAction = nullptr;
    QAction* zoomFullAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* effectsAction = nullptr;
    bool isAnimation() const { return animation; }
    bool ownsImage() const { return imageOwned; }
    QString renderTitle() const { return title; }

  public slots:
    void newRender(const QString& title);
    void imageDataUpdated();
    void updateProgress();
    void renderDone();
    void frameDone();
    void saveImage();
    void toggleEffectsPanel();
    void zoomSliderValueChanged();
    void imageZoomChanged();
    // The render is over: the window keeps the image and deletes both when it is closed.
    bool takeImage();

  signals:
    void zoomChanged(float z);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The question about unsaved adjustments: Yes (save), No or Cancel.
    virtual int askSaveAdjustments();
    // Where the picture is saved: empty for none.
    virtual QString chooseSaveFile();

  private:
    void buildStatusBar();
    void buildActions();
    void buildToolbar();
    void fitStatusBar();
    bool renderRunning() const;
    int askStop();

    VOutputImage* image;
    tvkScene* scene;
    tvkRT_api* api;
    float zoomValue = 1.0f;
    QString title;
    QString saveFolder;
    bool savePng = false; // the render writes PNG
    QTimer progressTimer;
    bool renderDoneShown = false;
    bool frameFinished = false;
    int progress = 0;
    bool firstImagePending = true;
    bool animation = false;
    bool imageOwned = false;
};
