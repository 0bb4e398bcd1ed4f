// The turntable wizard's first page: the kind of turntable output. Each orbiting kind shows a
// small looping preview of a cube seen along its camera path; clicking a kind writes its frame
// grid and angle ranges into the turntable settings, which the later pages refine.
#pragma once
#include "VVRWizardBackNextInf.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QTimer;
class VVRWizard;

class VVRWizardStartPage : public QWidget, public VVRWizardBackNextInf
{
    Q_OBJECT

  public:
    static constexpr int kPreviewFrames = 20;
    static constexpr int kPreviewKinds = 5;

    explicit VVRWizardStartPage(VVRWizard* wizard);

    QAbstractButton* typeButton(int id) const;
    // The preview label of kind 1 to 5.
    QLabel* previewLabel(int kind) const;
    // The preview image of kind 1 to 5, frame 0 to 19.
    const QPixmap& previewFrame(int kind, int frame) const;
    int nextPreviewFrame() const { return frameIndex; }
    QTimer* previewTimer() const { return frameTimer; }

  public slots:
    void buttonClicked(int id);
    void showNextAnimationFrame();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void selectType(int kind);

    VVRWizard* wizard;
    QButtonGroup* typeGroup;
    QTimer* frameTimer;
    QList<QLabel*> previewLabels;
    QList<QList<QPixmap>> previewFrames;
    int frameIndex = 0;
    bool needsSelect = true;
};
