/*
 * Shows a title and a button when the realtime context asks for it and reports back when the
 * button is pressed. The context's signals drive showing and hiding; a press hides the panel,
 * clears the click mode and then emits the context's own closed signal. The signals are connected
 * only if the realtime context exists at construction.
 */
#include "VDoneControl.h"

#include "VContext.h"
#include "VPanelFrame.h"
#include "VRealtimeContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

VDoneControl::VDoneControl(VContext* owner)
    : context(owner), doneButton(new QToolButton(this)), titleLabel(new QLabel(QStringLiteral("Title"), this))
{
    setWindowOpacity(0.7);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    bold.setPixelSize(12);
    doneButton->setText(tr("Done"));
    doneButton->setFont(bold);
    titleLabel->setFont(bold);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(titleLabel);
    layout->addWidget(doneButton);
    connect(doneButton, &QToolButton::clicked, this, &VDoneControl::doneClicked);
    if (VRealtimeContext* realtime = context->realtime()) {
        connect(realtime, &VRealtimeContext::showDoneControl, this, &VDoneControl::showDone);
        connect(realtime, &VRealtimeContext::hideDoneControl, this, &QWidget::hide);
    }
    hide();
}

QString VDoneControl::title() const
{
    return titleLabel->text();
}

void VDoneControl::showDone(const QString& text)
{
    titleLabel->setText(text);
    // The panel is fitted to the new title before resized() goes out, so a listener reads the
    // final size.
    adjustSize();
    show();
    emit resized();
}

void VDoneControl::doneClicked()
{
    hide();
    if (VRealtimeContext* realtime = context->realtime()) {
        realtime->clearClickMode();
        emit realtime->doneControlClosed();
    }
}

void VDoneControl::paintEvent(QPaintEvent*)
{
    paintPanelFrame(this);
}
