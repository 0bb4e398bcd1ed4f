/*
 * Shades widget backgrounds and gives the central widget its small set of working methods.
 */
#include "VCentralWidget.h"

#include <QPalette>

void set_background_shade(QWidget* widget, int level)
{
    if (!widget)
        return;
    int factor = 100;
    switch (level) {
    case -3: factor = 25; break;
    case -2: factor = 60; break;
    case -1: factor = 80; break;
    case 1: factor = 200; break;
    case 2: factor = 500; break;
    case 3: factor = 1000; break;
    default: break;
    }
    // darker divides the brightness by factor / 100: 200 halves it, 100 keeps it and 25 lightens.
    // The base is the application's colour, so repeated calls do not add up.
    const QColor base = QPalette().color(QPalette::Window);
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, base.darker(factor));
    widget->setPalette(palette);
    // Without this a child widget would not paint its window colour.
    widget->setAutoFillBackground(true);
}

VCentralWidget::VCentralWidget(VContext* owner, QWidget* parent) : QWidget(parent), context(owner) {}

bool VCentralWidget::grabImage(QByteArray&, QSize&, const char*)
{
    return false;
}

void VCentralWidget::setImageSize(int width, int height, bool)
{
    resize(width, height);
}
