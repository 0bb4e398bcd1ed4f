#include "VCheckBox.h"

VCheckBox::VCheckBox(const QString& label, bool* value, QWidget* parent)
    : QCheckBox(label, parent), m_value(value ? value : &m_ownValue)
{
    updateValue();
    // clicked() comes from the user only; setChecked() in updateValue() does not send it.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        *m_value = checked;
        emit valueUpdated();
    });
}

void VCheckBox::updateValue()
{
    setChecked(*m_value);
}
