#include "VProjectWindow.h"

VProjectWindow::VProjectWindow(VContext* owner, QWidget* parent) : QDockWidget(parent), context(owner) {}

void VProjectWindow::open(int page)
{
    if (page != 0)
        showPage(page);
    show();
    raise();
    emit opened();
}
