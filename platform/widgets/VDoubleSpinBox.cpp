/*
 * Presets three decimals and holds valueChanged back while the user is typing.
 */
#include "VDoubleSpinBox.h"

VDoubleSpinBox::VDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(3);
    setKeyboardTracking(false);
}
