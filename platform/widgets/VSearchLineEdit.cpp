/*
 * Builds a line edit whose leading magnifier opens a menu supplied by the caller. Without a menu
 * the magnifier does nothing.
 */
#include "VSearchLineEdit.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace
{

QIcon magnifierIcon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.0));
    p.drawEllipse(QRectF(5, 5, 15, 15));
    // The handle starts at the ring's lower right edge: centre 12.5 plus 7.5 * 0.707 is about
    // 17.8.
    p.drawLine(QPointF(18, 18), QPointF(27, 27));
    return QIcon(pixmap);
}

} // namespace

VSearchLineEdit::VSearchLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText(tr("Search"));
    setClearButtonEnabled(true);
    QAction* search = addAction(magnifierIcon(palette().color(QPalette::PlaceholderText)), LeadingPosition);
    connect(search, &QAction::triggered, this, &VSearchLineEdit::popupMenu);
}

void VSearchLineEdit::setMenu(QMenu* menu)
{
    m_menu = menu;
}

QMenu* VSearchLineEdit::menu() const
{
    return m_menu;
}

void VSearchLineEdit::popupMenu()
{
    // The guarded pointer turns null when the menu's owner deletes it.
    if (m_menu)
        m_menu->popup(mapToGlobal(rect().bottomLeft()));
}
