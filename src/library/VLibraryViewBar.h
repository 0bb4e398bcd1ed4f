// The strip below a library list: the list and icon view buttons, then the icon size slider
// between its zoom buttons.
#pragma once

class QAbstractButton;
class QWidget;

QWidget* makeLibraryViewBar(QAbstractButton* listView, QAbstractButton* iconView, QAbstractButton* zoomOut,
                            QWidget* slider, QAbstractButton* zoomIn);
