/*
 * Keeps a text field and a float in step: updateValue() formats the float into the field, and
 * commit() parses, clamps and writes back on Enter or focus loss. m_shownText lets commit() skip a
 * field the user left unchanged, whose rounded text could alter the float.
 */
#include "VDoubleEdit.h"

#include "VNumberText.h"

#include <algorithm>

// A null pointer binds the field to its own float; a caller's float must outlive the widget.
VDoubleEdit::VDoubleEdit(QWidget* parent, double min, double max, float* value)
    : QLineEdit(parent), m_value(value ? value : &m_ownValue), m_min(std::min(min, max)),
      m_max(std::max(min, max))
{
    connect(this, &QLineEdit::editingFinished, this, &VDoubleEdit::commit);
    updateValue();
}

void VDoubleEdit::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 17);
    updateValue();
}

void VDoubleEdit::updateValue()
{
    m_shownText = VNumberText::format(*m_value, m_decimals, true);
    setText(m_shownText);
}

void VDoubleEdit::commit()
{
    if (text() == m_shownText)
        return;
    const std::optional<double> typed = VNumberText::parse(text());
    const float v = typed ? float(std::clamp(*typed, m_min, m_max)) : *m_value;
    // At a maximum of 10 with the value already 10, typing 12 clamps to 10: the text is restored
    // and nothing is emitted.
    if (!typed || v == *m_value) {
        updateValue();
        return;
    }
    *m_value = v;
    updateValue();
    emit valueUpdated();
}
