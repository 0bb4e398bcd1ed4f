/*
 * Derives from a named colour what is shown of it: a path built through its group, a plain swatch
 * and a tooltip.
 */
#include "VColorLibraryItem.h"

#include "VColorLibraryGroup.h"

#include <QColor>
#include <QPixmap>

VColorLibraryItem::VColorLibraryItem(const QString& name, const VColor& color, VColorLibraryGroup* group)
    : m_group(group), m_color(color), m_name(name)
{
}

QString VColorLibraryItem::path() const
{
    return m_group ? m_group->path() + QLatin1Char('/') + m_name : m_name;
}

QPixmap VColorLibraryItem::pixmap(const QSize& size) const
{
    QPixmap swatch(size);
    // A new pixmap has undefined content until it is filled.
    swatch.fill(m_color.getQColor());
    return swatch;
}

QString VColorLibraryItem::toolTip() const
{
    if (!m_group)
        return m_name;
    // QColor::name() gives "#rrggbb" without alpha, so opaque red and half-transparent red both
    // become "#ff0000".
    const QString swatch = QStringLiteral("<div style=\"background-color:%1\">"
                                          "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<br><br><br></div>")
                               .arg(m_color.getQColor().name());
    return QStringLiteral("<center>") + swatch + QStringLiteral("<br><b>") + m_name +
           QStringLiteral("</b><br>") + tr("Group") + QStringLiteral(": ") + m_group->name() +
           QStringLiteral("</center>");
}
