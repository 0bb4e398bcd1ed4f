/*
 * Builds a parentless flat button whose icon swaps to the hover image in Active mode; the caller
 * must place it in a layout.
 */
#include "VFolderButton.h"

#include <QIcon>
#include <QPushButton>

QPushButton* makeFolderButton()
{
    auto* button = new QPushButton;
    button->setFlat(true);
    QIcon icon(QStringLiteral(":ui/project/open_icon_inactive.png"));
    icon.addFile(QStringLiteral(":ui/project/open_icon_hover.png"), QSize(), QIcon::Active);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setFixedWidth(16);
    return button;
}
