// The wizard's first page: the kind of animation, with a small looping picture of its motion.
#pragma once
#include "VAnimationWizardData.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QTimer;

class VAnimationTypeWidget : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kPreviewFrames = 20;
    static constexpr int kPreviewIntervalMs = 100;

    explicit VAnimationTypeWidget(VAnimationWizardData* data, QWidget* parent = nullptr);
    ~VAnimationTypeWidget() override;

    // One step of the preview position: kinds 0 and 4 loop, the others go back and forth
    // (showing the first and the last frame twice in a row).
    static void advancePreview(VAnimationKind kind, int frameCount, int& index, bool& forward);
    // The preview position every page shares for the life of the program.
    static int& previewIndex();
    static bool& previewForward();
    // The resource name of one preview frame of a kind; empty outside 0 to 7.
    static QString frameName(VAnimationKind kind, int frame);

    QButtonGroup* kindButtons() const { return buttons; }
    QTimer* previewTimer() const { return timer; }
    QLabel* previewLabel() const { return preview; }
    int frameCount() const { return int(frames.size()); }

  public slots:
    void buttonClicked(int id);
    void animationPreview();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadPreviewFrames();

    VAnimationWizardData* data;
    QButtonGroup* buttons;
    QTimer* timer;
    QLabel* preview;
    QList<QPixmap> frames;
};
