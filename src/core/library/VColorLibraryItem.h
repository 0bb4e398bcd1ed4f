// One named colour of the colour library.
#pragma once
#include "VColor.h"

#include <QObject>
#include <QString>

class QPixmap;
class QSize;
class VColorLibraryGroup;

class VColorLibraryItem : public QObject
{
    Q_OBJECT

  public:
    // Does not add itself to the group; the group's addColor/addItem do.
    VColorLibraryItem(const QString& name, const VColor& color, VColorLibraryGroup* group = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const VColor& color() const { return m_color; }
    void setColor(const VColor& color) { m_color = color; }
    // Null only for a free-standing copy.
    VColorLibraryGroup* group() const { return m_group; }
    void setGroup(VColorLibraryGroup* group) { m_group = group; }

    // The group's path, "/" and the name; a free-standing colour's path is its name.
    QString path() const;
    // A swatch of the given size.
    QPixmap pixmap(const QSize& size) const;
    // Rich text with a swatch, the name and the group's name; the bare name without a group.
    QString toolTip() const;

  private:
    VColorLibraryGroup* m_group = nullptr;
    VColor m_color;
    QString m_name;
};
