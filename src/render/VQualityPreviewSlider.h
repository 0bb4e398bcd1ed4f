// The tool window of the quality preview: the quality slider with its value, the encoded size
// of one file and of all files, and OK.
#pragma once
#include <QWidget>

class QLabel;
class QSlider;

class VQualityPreviewSlider : public QWidget
{
    Q_OBJECT

  public:
    // Edits *quality (0..100), which must outlive this window.
    VQualityPreviewSlider(QWidget* parent, int* quality);

    // The size label for one file of `bytes` and `fileCount` such files.
    void showSize(qint64 bytes, int fileCount);

    QSlider* slider() const { return qualitySlider; }
    QLabel* valueLabel() const { return value; }
    QLabel* sizeLabel() const { return size; }

  public slots:
    void valueChanged(int v);

  signals:
    void qualityUpdated();
    void closeDialog();

  private:
    QSlider* qualitySlider;
    QLabel* value;
    QLabel* size;
    int* quality;
};
