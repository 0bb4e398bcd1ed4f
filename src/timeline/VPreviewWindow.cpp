#include "VPreviewWindow.h"

VPreviewWindow::VPreviewWindow(QWidget* parent) : QDialog(parent) {}
