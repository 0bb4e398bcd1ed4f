// Shows the pattern tool's copying in a progress dialog: the share of copies made as a
// percentage (repainted only when the whole number changes) and the stage as the label.
#pragma once
#include "VPatternProgress.h"

class QProgressDialog;

class VDuplicateProgressReporter : public VPatternProgress
{
  public:
    explicit VDuplicateProgressReporter(QProgressDialog* dialog);

    void setProgress(float fraction) override;
    // 0 "Duplicating Objects", 1 "Scene Setup", 2 "Done"; other codes change nothing.
    void setStage(int stage) override;

    int lastPercent() const { return lastShown; }

  private:
    QProgressDialog* progress;
    int lastShown = 0;
};
