// Shows a rendered image as it looks after encoding at a chosen quality, with the size of one
// encoded file and of all files of the output. The caller runs it with exec() and reads
// quality() afterwards, whichever way the window was closed.
#pragma once
#include <QDialog>
#include <QImage>
#include <QSize>

class VQualityPreviewSlider;

class VQualityPreviewWindow : public QDialog
{
    Q_OBJECT

  public:
    // `availableScreen` is the screen area the window must fit; empty: the primary screen's.
    VQualityPreviewWindow(QWidget* parent, const QString& imagePath, const QString& format, int quality,
                          int fileCount, QSize availableScreen = QSize());
    ~VQualityPreviewWindow() override;

    int quality() const { return editedQuality; }
    VQualityPreviewSlider* sliderWindow() const { return slider; }
    const QImage& encodedImage() const { return encoded; }
    qint64 encodedBytes() const { return encodedSize; }

    // The image size halved until one direction fits the screen.
    static QSize fittedSize(QSize image, QSize screen);

  public slots:
    void updateCompressedImage();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VQualityPreviewSlider* slider;
    QImage source;
    QImage encoded;
    QString imagePath;
    QString formatText;
    int editedQuality;
    int fileCount;
    qint64 encodedSize = 0;
};
