/*
 * Drives one hover popup for the list. A tool tip event on the viewport looks up the item under
 * the mouse and swaps the popup when that item differs from hoveredItem, so resting on one row
 * keeps its popup open. Leaving, hiding or destroying the list closes it.
 */
#include "VLabelListWidget.h"

#include "VContext.h"
#include "VPixmapCache.h"

#include <QDir>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QVBoxLayout>

VLabelListWidget::VLabelListWidget(VContext* owner, QWidget* parent) : VListWidget(parent), context(owner) {}

VLabelListWidget::~VLabelListWidget()
{
    closePopup();
}

void VLabelListWidget::closePopup()
{
    // The frame dies later, in the event loop, so both pointers are cleared now and openPopup can
    // follow directly.
    if (popup)
        popup->deleteLater();
    popup = nullptr;
    hoveredItem = nullptr;
}

void VLabelListWidget::leaveEvent(QEvent* event)
{
    closePopup();
    VListWidget::leaveEvent(event);
}

void VLabelListWidget::hideEvent(QHideEvent* event)
{
    closePopup();
    VListWidget::hideEvent(event);
}

void VLabelListWidget::openPopup(QListWidgetItem* item, const QPoint& globalPosition)
{
    hoveredItem = item;
    popup = new QFrame(this, Qt::ToolTip);
    popup->setFrameStyle(QFrame::Box);
    auto* layout = new QVBoxLayout(popup);
    const QString path = item->data(Qt::UserRole).toString();
    QPixmap picture;
    int width = 0;
    int height = 0;
    VPixmapCache* cache = context ? context->thumbnailCache() : nullptr;
    auto* image = new QLabel;
    // With no cache, width and height stay 0 and the size line reads "0 x 0" below the italic
    // text.
    if (cache && cache->loadImage(path, picture, 128, 128, width, height) && !picture.isNull()) {
        image->setPixmap(picture);
    } else {
        image->setText(tr("Could not load image"));
        QFont italic = image->font();
        italic.setItalic(true);
        image->setFont(italic);
    }
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QDir::toNativeSeparators(path)), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("%1 x %2").arg(width).arg(height)), 0, Qt::AlignHCenter);
    popup->move(globalPosition + QPoint(0, 20));
    popup->show();
}

bool VLabelListWidget::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return VListWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QListWidgetItem* item = itemAt(help->pos());
    if (!item) {
        closePopup();
    } else if (item != hoveredItem) {
        closePopup();
        openPopup(item, help->globalPos());
    }
    // Reporting the event as handled keeps the base class from showing a tool tip of its own.
    return true;
}
