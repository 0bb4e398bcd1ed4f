/*
 * Edits an int as text. updateValue() shows the int and remembers that text; commit() compares
 * with it, so leaving an untouched field changes nothing. A null pointer binds the field to its
 * own int, otherwise the caller's int must outlive it.
 */
#include "VIntegerEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>

VIntegerEdit::VIntegerEdit(QWidget* parent, int min, int max, int* value)
    : QLineEdit(parent), m_value(value ? value : &m_ownValue), m_min(std::min(min, max)),
      m_max(std::max(min, max))
{
    // Allows an empty text or a lone sign, so editingFinished() still comes and commit() can
    // restore the number.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), this));
    connect(this, &QLineEdit::editingFinished, this, &VIntegerEdit::commit);
    updateValue();
}

void VIntegerEdit::updateValue()
{
    m_shownText = QString::number(*m_value);
    setText(m_shownText);
}

void VIntegerEdit::commit()
{
    const QString t = text().trimmed();
    if (t == m_shownText)
        return;
    const QString digits = t.startsWith('+') || t.startsWith('-') ? t.mid(1) : t;
    if (digits.isEmpty()) {
        updateValue();
        return;
    }
    bool ok = false;
    qlonglong typed = t.toLongLong(&ok);
    if (!ok) // more digits than a 64-bit number holds: beyond either limit
        typed = t.startsWith('-') ? m_min : m_max;
    // With limits 0..100, "250" becomes 100. If the int already holds 100, only the text is
    // corrected and no signal goes out.
    const int v = int(std::clamp<qlonglong>(typed, m_min, m_max));
    if (v == *m_value) {
        updateValue();
        return;
    }
    *m_value = v;
    updateValue();
    emit valueUpdated();
}
