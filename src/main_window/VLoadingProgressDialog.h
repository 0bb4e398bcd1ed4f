// The progress shown while a scene loads after start-up: the engine's progress and mode text,
// polled every 100 ms; it closes itself when the first frame is rendered. Once closed it stays
// closed: progress reported after that (the loader's "done" comes after the first frame) would
// make QProgressDialog show the modal dialog again, and destroyed while shown it leaves the
// main window blocked for every click and key.
#pragma once
#include "VAbstractProgressBar.h"

#include <QProgressDialog>

class VContext;

class VLoadingProgressDialog : public QProgressDialog, public VAbstractProgressBar
{
    Q_OBJECT

  public:
    VLoadingProgressDialog(VContext* context, QWidget* parent);

    void setStatus(const QString& text) override;
    void setProgress(float progress) override;
    void close_window() override;

  public slots:
    void update_timer();
    void close();

  private:
    VContext* context;
    bool closed = false;
};
