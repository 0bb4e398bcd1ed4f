// The outline every floating panel of the realtime view draws around itself, and the icons of
// their Done and Cancel buttons.
#pragma once
class QIcon;
class QWidget;

// A light grey one-pixel rectangle from (1, 1) to (width - 2, height - 2).
void paintPanelFrame(QWidget* panel);
// The button's picture from the resources, else a drawn tick (or cross).
QIcon panelButtonIcon(const char* path, bool tick);
