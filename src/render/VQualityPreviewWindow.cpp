/*
 * Encodes the source image in memory at the current quality, decodes the result and paints that,
 * so the loss is visible and the byte count is real. The slider window writes straight into
 * editedQuality and signals, which runs the encoding again and sends the new size back to it.
 */
#include "VQualityPreviewWindow.h"

#include "VQualityPreviewSlider.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

VQualityPreviewWindow::VQualityPreviewWindow(QWidget* parent, const QString& path, const QString& format,
                                             int quality, int files, QSize availableScreen)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      slider(nullptr), imagePath(path), formatText(format), editedQuality(quality), fileCount(files)
{
    setWindowTitle(tr("Image Quality Preview"));
    // Must exist before the first updateCompressedImage(), which calls showSize() on it.
    slider = new VQualityPreviewSlider(this, &editedQuality);
    source = QImage(imagePath);
    updateCompressedImage();
    if (!source.isNull()) {
        if (availableScreen.isEmpty() && QGuiApplication::primaryScreen())
            availableScreen = QGuiApplication::primaryScreen()->availableSize();
        resize(fittedSize(source.size(), availableScreen));
    }
    slider->show();
    connect(slider, &VQualityPreviewSlider::qualityUpdated, this,
            &VQualityPreviewWindow::updateCompressedImage);
    connect(slider, &VQualityPreviewSlider::closeDialog, this, &QWidget::close);
}

VQualityPreviewWindow::~VQualityPreviewWindow() = default;

QSize VQualityPreviewWindow::fittedSize(QSize image, QSize screen)
{
    int width = image.width();
    int height = image.height();
    // Both sides must exceed the screen for another halving: 4000x3000 on 1920x1080 goes to
    // 2000x1500, then 1000x750, while 4000x1000 stays as it is because its height already fits.
    while (width > screen.width() && height > screen.height()) {
        width /= 2;
        height /= 2;
    }
    return {width, height};
}

void VQualityPreviewWindow::updateCompressedImage()
{
    if (source.isNull())
        return;
    QByteArray bytes;
    QBuffer writer(&bytes);
    writer.open(QIODevice::WriteOnly);
    // The encoder is chosen by the suffix of the image path, and the same format is used to
    // decode.
    const QByteArray format = QFileInfo(imagePath).suffix().toLatin1();
    if (!source.save(&writer, format.constData(), editedQuality))
        return;
    writer.close();
    QImage decoded;
    if (!decoded.loadFromData(bytes, format.constData()))
        return;
    // Reached after both steps succeeded, so image and size belong together; a failure above
    // leaves the previous pair in place.
    encoded = decoded;
    encodedSize = bytes.size();
    slider->showSize(encodedSize, fileCount);
    update();
}

void VQualityPreviewWindow::paintEvent(QPaintEvent* /*event*/)
{
    if (encoded.isNull())
        return;
    QPainter painter(this);
    // An image that fits is drawn pixel for pixel; a larger one is scaled down to the window with
    // its proportions kept.
    if (!rect().contains(encoded.rect())) {
        painter.drawImage(QPoint(0, 0), encoded.scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation));
        return;
    }
    painter.drawImage(QPoint(0, 0), encoded);
}
