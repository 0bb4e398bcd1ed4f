#include "VSceneTreeWidgetItem.h"

void VSceneTreeWidgetItem::nodeChanged(int code)
{
    const bool checkable = flags() & Qt::ItemIsUserCheckable;
    switch (code) {
    case 7:
        setHidden(true);
        break;
    case 8:
        setHidden(false);
        break;
    case 9:
        if (checkable)
            setCheckState(0, Qt::Unchecked);
        break;
    case 10:
        if (checkable)
            setCheckState(0, Qt::Checked);
        break;
    default:
        break;
    }
}
