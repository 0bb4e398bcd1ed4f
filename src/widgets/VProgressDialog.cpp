/*
 * Lays out a text above two progress bars and passes ranges and values straight on to them.
 */
#include "VProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

VProgressDialog::VProgressDialog(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_mainBar(new QProgressBar),
      m_secondBar(new QProgressBar), m_label(new QLabel(text))
{
    setWindowTitle(QStringLiteral("Vistrel 5"));
    // A layout gives a hidden widget no space, so the window shows one bar until
    // setSecondBarVisible(true).
    m_secondBar->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_mainBar);
    layout->addWidget(m_secondBar);
}

void VProgressDialog::setRange(int minimum, int maximum)
{
    // QProgressBar shows a busy indicator when both ends are 0.
    m_mainBar->setRange(minimum, maximum);
}

void VProgressDialog::setRange2(int minimum, int maximum)
{
    m_secondBar->setRange(minimum, maximum);
}

void VProgressDialog::setSecondBarVisible(bool visible)
{
    m_secondBar->setVisible(visible);
}

void VProgressDialog::setValue(int value)
{
    // QProgressBar ignores a value outside its range, so set the range first.
    m_mainBar->setValue(value);
}

void VProgressDialog::setValue2(int value)
{
    m_secondBar->setValue(value);
}
