// The progress of line detection as a window-modal dialog with a cancel button; the view
// keeps repainting while it shows.
#pragma once
#include "VPerspectivePicker.h"

#include <memory>

class QProgressDialog;

class VPerspectiveProgressDialog : public VPerspectiveProgress
{
  public:
    VPerspectiveProgressDialog();
    ~VPerspectiveProgressDialog() override;

    void start(const QString& label, const QString& cancelText, int maximum) override;
    bool step(int value) override;
    void finish() override;
    // The dialog of the pass running, null between passes.
    QProgressDialog* dialog() const { return shown.get(); }

  private:
    std::unique_ptr<QProgressDialog> shown;
};
