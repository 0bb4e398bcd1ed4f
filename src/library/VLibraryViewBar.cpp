/*
 * Lays out the view buttons, the slider and the zoom buttons in one strip 20 pixels high, where
 * the slider takes the spare width; the caller gets the bar without a parent and must place it.
 */
#include "VLibraryViewBar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QWidget>

QWidget* makeLibraryViewBar(QAbstractButton* listView, QAbstractButton* iconView, QAbstractButton* zoomOut,
                            QWidget* slider, QAbstractButton* zoomIn)
{
    auto* bar = new QWidget;
    bar->setFixedHeight(20);
    auto* layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listView);
    layout->addWidget(iconView);
    layout->addSpacing(12);
    layout->addWidget(zoomOut);
    layout->addSpacing(4);
    layout->addWidget(slider, 1);
    layout->addSpacing(4);
    layout->addWidget(zoomIn);
    return bar;
}
