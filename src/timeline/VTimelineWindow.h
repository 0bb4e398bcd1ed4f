// The timeline dock: for now the timeline tree with its ruler and bars, the animation properties
// panel of the selected bar beside it, and a button that opens the animation wizard.
#pragma once
#include <QDockWidget>

class QSplitter;
class QToolButton;
class VAnimationProperties;
class VAnimationWizard;
class VContext;
class VTimelineTree;

class VTimelineWindow : public QDockWidget
{
    Q_OBJECT

  public:
    VTimelineWindow(VContext* context, QWidget* parent = nullptr);

    // Null while the context has no timeline.
    VTimelineTree* timelineTree() const { return tree; }
    VAnimationProperties* animationProperties() const { return properties; }
    // The open animation wizard, or null.
    VAnimationWizard* animationWizard() const { return wizard; }
    QToolButton* wizardButton() const { return wizardPush; }

    void loadGeometry() {}

  public slots:
    // Shows the dock and announces it.
    void open()
    {
        QDockWidget::show();
        emit opened();
    }
    void show() { QDockWidget::show(); }
    // Opens the animation wizard beside the main window (raises the one already open).
    void openAnimationWizard();
    // One selected bar of an animation goes to the panel; none or several clear it.
    void timelineSelectionChanged();
    // While the wizard edits an animation, the panel does not.
    void forceRemoveAnimationEdit(bool remove);

  signals:
    void opened();
    void closed();
    void forceDocking();

  private:
    VContext* context;
    VTimelineTree* tree = nullptr;
    VAnimationProperties* properties = nullptr;
    QToolButton* wizardPush = nullptr;
    VAnimationWizard* wizard = nullptr;
    bool animationEditAllowed = true;
};
