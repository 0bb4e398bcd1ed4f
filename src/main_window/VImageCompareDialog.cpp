/*
 * Shows two image files side by side and records what the user wants done with them. The
 * constructor loads both images, derives the previews through previewOf, and lets column build
 * each half of the window. A click on any button goes through buttonClicked, which stores the
 * action and the check box state and closes the dialog. Callers read action() and forAll()
 * afterwards, since the dialog's result code is the same for every button.
 */
#include "VImageCompareDialog.h"

#include "VImagePreview.h"
#include "VSystemHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Serves both as the preview bound and as the pixel width to which the file path is shortened.
constexpr int kPreviewBound = 256;
} // namespace

VImageCompareDialog::VImageCompareDialog(const QString& oldPath, const QString& newPath, VContext* context,
                                         QWidget* parent, int buttonMask)
    : QDialog(parent), oldPath(oldPath), newPath(newPath)
{
    // Previews are read from the files themselves; the context is kept in the signature for
    // the callers that load through the application's image cache.
    Q_UNUSED(context);
    oldImage = loadPreviewPixmap(oldPath).toImage();
    newImage = loadPreviewPixmap(newPath).toImage();
    oldPreview = previewOf(oldImage);
    newPreview = previewOf(newImage);

    auto* row = new QHBoxLayout;
    row->addLayout(column(tr("Old"), oldPath, oldImage, oldPreview));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    row->addLayout(column(tr("New"), newPath, newImage, newPreview));

    forAllCheck = new QCheckBox(tr("Do this for all items"), this);
    buttons = new QDialogButtonBox(this);
    // The mask is a sum of Action values: 3 offers Overwrite and Skip, 5 offers Overwrite and
    // Rename.
    if (buttonMask & Overwrite)
        buttons->addButton(tr("Overwrite"), QDialogButtonBox::AcceptRole);
    if (buttonMask & Skip)
        buttons->addButton(tr("Skip"), QDialogButtonBox::RejectRole);
    if (buttonMask & Rename)
        buttons->addButton(tr("Rename"), QDialogButtonBox::YesRole);
    // Only clicked() is connected, so the button roles affect placement and do not accept or
    // reject the dialog by themselves.
    connect(buttons, &QDialogButtonBox::clicked, this, &VImageCompareDialog::buttonClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->addWidget(forAllCheck);
    setWindowTitle(tr("Compare the two items"));
    resize(500, 300);
    centerOnScreen(this);
}

QImage VImageCompareDialog::previewOf(const QImage& image)
{
    if (image.isNull()) {
        QImage placeholder(kPreviewBound, kPreviewBound, QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(Qt::transparent);
        QPainter painter(&placeholder);
        const QString text = tr("No preview available..");
        const QFontMetrics metrics(painter.font());
        painter.drawText(kPreviewBound / 2 - metrics.horizontalAdvance(text) / 2,
                         kPreviewBound / 2 - metrics.height() / 2, text);
        return placeholder;
    }
    const int width = image.width();
    const int height = image.height();
    // Integer division picks the deciding side: the width only when it is at least twice the
    // height. 1000x400 gives 1000 / 256 = 3 and a 333x133 preview; 1920x1080 goes by its height,
    // 1080 / 256 = 4, and becomes 480x270.
    int factor =
        width / height > kPreviewBound / kPreviewBound ? width / kPreviewBound : height / kPreviewBound;
    // A deciding side below 256 divides to 0; factor 1 keeps such an image at its own size and
    // avoids a division by zero.
    if (factor == 0)
        factor = 1;
    return image.scaled(width / factor, height / factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QVBoxLayout* VImageCompareDialog::column(const QString& caption, const QString& path, const QImage& image,
                                         const QImage& preview)
{
    auto* layout = new QVBoxLayout;
    layout->addWidget(new QLabel(caption, this));
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(preview));
    layout->addWidget(picture);
    layout->addWidget(new QLabel(tr("Size: %1 bytes").arg(QFileInfo(path).size()), this));
    // The dimensions are those of the loaded image, not of the reduced preview; an image that
    // could not be loaded shows 0x0.
    layout->addWidget(new QLabel(tr("Dimensions: %1x%2 px").arg(image.width()).arg(image.height()), this));
    auto* file = new QLabel(this);
    file->setText(tr("File: %1").arg(file->fontMetrics().elidedText(path, Qt::ElideMiddle, kPreviewBound)));
    file->setToolTip(path);
    layout->addWidget(file);
    return layout;
}

void VImageCompareDialog::buttonClicked(QAbstractButton* button)
{
    // The button is recognised by its translated caption, so these texts must match those given to
    // addButton. Dismissing the dialog without a button leaves the defaults, Skip and not for all.
    const QString text = button ? button->text() : QString();
    if (text == tr("Overwrite"))
        chosenAction = Overwrite;
    else if (text == tr("Skip"))
        chosenAction = Skip;
    else if (text == tr("Rename"))
        chosenAction = Rename;
    chosenForAll = forAllCheck->isChecked();
    accept();
}
