// The outline every floating panel of the realtime view draws around itself.
#pragma once
class QWidget;

// A light grey one-pixel rectangle from (1, 1) to (width - 2, height - 2).
void paintPanelFrame(QWidget* panel);
