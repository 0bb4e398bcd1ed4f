/*
 * Paints a row either as a picture placed by its ease curve or as plain text, using the phase and
 * current kind that its owner sets. It keeps no timer, so movement needs a new phase and a repaint
 * from outside.
 */
#include "VEaseChooserItemDelegate.h"

#include "VEase.h"

#include <QPainter>
#include <QPixmap>

namespace
{
const char* const kEasePicture = ":ui/widgets/translate_ease.png";
}

VEaseChooserItemDelegate::VEaseChooserItemDelegate(QObject* parent) : QItemDelegate(parent) {}

// A 40 pixel picture in a 200 pixel row has 160 pixels of travel, which the eased value scales.
int VEaseChooserItemDelegate::pictureOffset(int kind, double phase, int rowWidth, int pictureWidth)
{
    const double travel = rowWidth - pictureWidth;
    return static_cast<int>(VEase::value(static_cast<VEase::Kind>(kind), phase) * travel);
}

void VEaseChooserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const int kind = index.data(Qt::UserRole).toInt();
    const QRect rect = option.rect;
    const bool highlighted = option.state & QStyle::State_Selected;
    if (highlighted || kind == m_currentKind) {
        const QPixmap picture(kEasePicture);
        const int dx = pictureOffset(kind, m_phase, rect.width(), picture.width());
        painter->drawPixmap(rect.topLeft() + QPoint(dx, 0), picture);
        if (highlighted) {
            // The faint highlight lies over the picture; full opacity must return before the
            // separator line.
            painter->setOpacity(0.2);
            painter->fillRect(rect, option.palette.brush(QPalette::Current, QPalette::Highlight));
            painter->setOpacity(1.0);
        }
    } else {
        QItemDelegate::paint(painter, option, index);
    }
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}

QSize VEaseChooserItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(200, 32);
}
