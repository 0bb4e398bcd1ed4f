/*
 * Lets the user edit an integer owned by someone else through a slider. A move updates the label,
 * then the integer, then emits qualityUpdated; the owner answers by encoding again and calling
 * showSize(). OK only emits closeDialog, so closing is left to the owner.
 */
#include "VQualityPreviewSlider.h"

#include "VTextFormat.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

VQualityPreviewSlider::VQualityPreviewSlider(QWidget* parent, int* editedQuality)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      qualitySlider(new QSlider(Qt::Horizontal)), value(new QLabel), size(new QLabel), quality(editedQuality)
{
    setWindowTitle(tr("Quality"));
    qualitySlider->setRange(0, 100);
    // Set before valueChanged is connected, so opening the window neither writes *quality nor
    // emits qualityUpdated.
    qualitySlider->setValue(*quality);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal);
    value->setText(QStringLiteral("%1").arg(*quality));

    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(qualitySlider, 1);
    sliderRow->addWidget(value);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sliderRow);
    layout->addWidget(size);
    layout->addWidget(buttons);

    connect(qualitySlider, &QSlider::valueChanged, this, &VQualityPreviewSlider::valueChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &VQualityPreviewSlider::closeDialog);
}

void VQualityPreviewSlider::valueChanged(int v)
{
    value->setText(QStringLiteral("%1").arg(v));
    *quality = v;
    // Emitted after the write, because the receiver reads the new quality from the shared integer
    // and the signal carries no value.
    emit qualityUpdated();
}

void VQualityPreviewSlider::showSize(qint64 bytes, int fileCount)
{
    size->setText(tr("Compressed single file size: %1\nEstimated output size for all files: %2")
                      .arg(formatByteSize(bytes, 2), formatByteSize(bytes * qint64(fileCount), 2)));
}
