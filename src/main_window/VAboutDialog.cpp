/*
 * Shows a picture as a frameless window, paints the version text over it and closes on a mouse
 * press. The constructor loads the picture first, because the window size, the centring and the
 * button position all follow from it.
 */
#include "VAboutDialog.h"

#include "VDisclaimerDialog.h"

#include <QPainter>
#include <QPushButton>

VAboutDialog::VAboutDialog(QWidget* centreOn, VContext*) : QDialog(nullptr)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    picture.load(QStringLiteral(":/ui/about_splashscreen.png"), "PNG");
    version = tr("Version %1.%2.%3").arg(5).arg(0).arg(80);
    resize(picture.size());
    // The dialog has no parent, so move() takes screen coordinates, which geometry() gives for a
    // top-level window.
    if (centreOn)
        move(centredPosition(centreOn->geometry(), picture.size()));
    disclaimersButtonObject = new QPushButton(tr("Disclaimers"), this);
    disclaimersButtonObject->move(46, height() - 135);
    connect(disclaimersButtonObject, &QPushButton::clicked, this, &VAboutDialog::disclaimers);
}

QPoint VAboutDialog::centredPosition(const QRect& on, const QSize& picture)
{
    // QRect's right() is left + width - 1. A span of 0 to 999 and a picture 401 wide give 499 -
    // 200 = 299.
    return {(on.left() + on.right()) / 2 - (picture.width() - 1) / 2,
            (on.top() + on.bottom()) / 2 - (picture.height() - 1) / 2};
}

void VAboutDialog::runDisclaimerDialog(QWidget* parent)
{
    // exec() blocks until the dialog closes, so a local object is enough.
    VDisclaimerDialog dialog(parent);
    dialog.exec();
}

void VAboutDialog::disclaimers()
{
    runDisclaimerDialog(this);
}

void VAboutDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::darkGray);
    painter.setFont(font());
    painter.drawText(QPoint(48, picture.height() - 95), version);
}

void VAboutDialog::mousePressEvent(QMouseEvent*)
{
    close();
}
