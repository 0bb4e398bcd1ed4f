// The timeline dock: a toolbar with the transport, Preview, settings and wizard buttons and the
// zoom controls; the timeline tree with its bar column and a scroll bar for the time axis under
// it; and, beside them in a splitter, the properties panel of the selected animation. The window
// keeps no timeline state: the buttons drive the timeline context, and the window follows its
// signals.
#pragma once
#include "VDockWidget.h"

#include <QMetaObject>

class QAction;
class QScrollBar;
class QSplitter;
class QToolBar;
class QToolButton;
class VAnimationProperties;
class VAnimationWizard;
class VContext;
class VIntegerSlider;
class VTimelineContext;
class VTimelineTree;

class VTimelineWindow : public VDockWidget
{
    Q_OBJECT

  public:
    static constexpr int kInitialZoom = 70;
    // The bar column's room after the end of the last animation, in pixels.
    static constexpr int kTrailingPixels = 40;

    VTimelineWindow(VContext* context, QWidget* parent = nullptr);
    // Stores the geometry, the name column's width and the splitter.
    ~VTimelineWindow() override;

    // The zoom slider's value (1 to 100, larger is closer) as seconds per pixel.
    static float secondsPerPixel(int zoom);
    // Runs the timeline settings dialog modally; afterwards, accepted or not, the unit is stored
    // and the views show their times in it.
    static void runSettings(VContext* context, QWidget* parent);

    // Null while the context has no timeline.
    VTimelineTree* timelineTree() const { return tree; }
    VAnimationProperties* animationProperties() const { return properties; }
    // The open animation wizard, or null.
    VAnimationWizard* animationWizard() const { return wizard; }
    QToolButton* wizardButton() const { return wizardPush; }
    QToolButton* zoomInButton() const { return zoomInPush; }
    QToolButton* zoomOutButton() const { return zoomOutPush; }
    QToolBar* toolBar() const { return tools; }
    QScrollBar* timeScrollBar() const { return timeSlider; }
    VIntegerSlider* zoomSlider() const { return zoomControl; }
    QSplitter* splitter() const { return split; }
    QAction* playAction() const { return playItem; }
    QAction* pauseAction() const { return pauseItem; }
    // The toolbar button with that tooltip, or null.
    QToolButton* toolButton(const QString& toolTip) const;

    // The stored geometry; without one 800 x 200 (the minimum size then applies).
    void loadGeometry();
    // Fits the scroll bar's range to the timeline's end at the current zoom.
    void updateTimeSlider();

  public slots:
    // Shows the dock and announces it.
    void open();

  private slots:
    void onZoomIn();
    void onZoomOut();
    void onZoomChanged(int value);
    void onTimelineWidthChanged(int width);
    void onTimelineSecsPrPixelChanged();
    // One selected animation bar goes to the panel; none or several hide and clear it.
    void timelineSelectionChanged();
    void onTimeSliderChanged(int value);
    void onTimeOffsetChanged();
    void onBeginPreview();
    void onShowSettings();
    void closeAnimationWizard();
    void onAnimationWizard();
    void onAnimationWizardFinished(int result);
    void playbackStarted();
    void playbackStopped();
    // While the wizard edits an animation, the panel does not.
    void forceRemoveAnimationEdit(bool remove);

  private:
    struct ButtonSetup;
    QToolButton* makeToolButton(const ButtonSetup& setup);
    void buildToolBar();
    void buildLayout();
    void connectContext();

    VContext* context;
    VTimelineContext* timeline = nullptr;
    QScrollBar* timeSlider = nullptr;
    VAnimationWizard* wizard = nullptr;
    VAnimationProperties* properties = nullptr;
    VTimelineTree* tree = nullptr;
    VIntegerSlider* zoomControl = nullptr;
    int zoom = kInitialZoom;
    QAction* playItem = nullptr;
    QAction* pauseItem = nullptr;
    bool animationEditAllowed = true;
    QSplitter* split = nullptr;
    QToolBar* tools = nullptr;
    QToolButton* wizardPush = nullptr;
    QToolButton* zoomInPush = nullptr;
    QToolButton* zoomOutPush = nullptr;
    QMetaObject::Connection timeSliderConnection;
};
