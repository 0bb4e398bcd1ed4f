// The animation preview dialog the timeline window's Preview button runs.
#pragma once
#include <QDialog>

class VPreviewWindow : public QDialog
{
    Q_OBJECT

  public:
    explicit VPreviewWindow(QWidget* parent);
};
