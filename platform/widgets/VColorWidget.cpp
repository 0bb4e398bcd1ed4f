/*
 * Shows a colour or pixmap and turns user actions into colour signals. Accepted dialog picks and
 * both kinds of drop end in the VColor form of applyUserColor(), which updates the swatch and then
 * emits. The colour is held twice: m_color for painting, the dialog and the context menu, and
 * m_exact for unrounded components. setColor() writes both, so whoever has a more precise value
 * must store it afterwards.
 */
#include "VColorWidget.h"

#include "VColor.h"
#include "VColorDialog.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace
{
const QString colorMimeType = QStringLiteral("vistrel/vcolor");
}

VColorWidget::VColorWidget(const QSize& size, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), m_size(size), m_color(color)
{
    setColor(color);
    setFixedSize(size);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Queued, so every receiver of clicked() has run before the modal dialog opens.
    connect(this, &QAbstractButton::clicked, this,
            [this] { QMetaObject::invokeMethod(this, &VColorWidget::openDialog, Qt::QueuedConnection); });
}

void VColorWidget::setColor(const QColor& color)
{
    m_color = color;
    m_exact[0] = float(color.redF());
    m_exact[1] = float(color.greenF());
    m_exact[2] = float(color.blueF());
    update();
}

VColor VColorWidget::exactColor() const
{
    return VColor(m_exact[0], m_exact[1], m_exact[2]);
}

void VColorWidget::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    update();
}

void VColorWidget::applyUserColor(const QColor& color, const QString& name)
{
    applyUserColor(VColor(color), name);
}

void VColorWidget::applyUserColor(const VColor& color, const QString& name)
{
    // The swatch shows the displayable colour; the exact one travels with the signal.
    const QColor shown = color.getQColor();
    // setColor() fills m_exact from the rounded colour, so the exact components have to be written
    // after it. A red of 1.5 leaves 1.0 in m_color and 1.5 in m_exact. Both are in place before
    // the first signal, so receivers can read either.
    setColor(shown);
    const VColor::RGB rgb = color.getRGB();
    m_exact[0] = rgb.r;
    m_exact[1] = rgb.g;
    m_exact[2] = rgb.b;
    emit colorUpdated(shown);
    emit colorUpdated(shown, name);
    emit exactColorUpdated(color, name);
}

void VColorWidget::openDialog()
{
    // The dialog is a child of this swatch, and exec() runs an event loop in which the swatch may
    // be destroyed, taking the dialog with it. The QPointer then turns null, and no member may be
    // touched after that.
    QPointer<VColorDialog> dialog = new VColorDialog(VColor(m_color), this, true, false, false);
    dialog->setShowColorTemperature(colorTemperature);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) // this swatch went away while the dialog ran
        return;
    // Read before the delete; the dialog is gone by the time receivers of the colour signals run.
    // After a cancel m_exact keeps its unrounded value.
    const QColor picked = dialog->currentColor().getQColor();
    delete dialog;
    if (accepted)
        applyUserColor(picked);
}

bool VColorWidget::canTake(const QMimeData* data) const
{
    // Asked on drag enter and again on the drop, since applyDroppedColor() can also be called
    // directly.
    return acceptColorDrops && data && (data->hasFormat(colorMimeType) || data->hasColor());
}

bool VColorWidget::applyDroppedColor(const QMimeData* data)
{
    if (!canTake(data))
        return false;
    // Preferred when both formats are offered, because it carries full floats and a name.
    if (data->hasFormat(colorMimeType)) {
        // Any program can offer this format: read the fixed record, check, then the name.
        QDataStream in(data->data(colorMimeType));
        // Governs how the name is decoded; the 12 colour bytes do not depend on it.
        in.setVersion(QDataStream::Qt_4_8);
        VColor color;
        in >> color;
        // Fewer than 12 bytes end here, before the swatch has changed.
        if (in.status() != QDataStream::Ok)
            return false;
        QString name;
        in >> name;
        // The name is optional: a record that ends after the colour is still applied, with an
        // empty name.
        if (in.status() != QDataStream::Ok)
            name.clear();
        applyUserColor(color, name);
        return true;
    }
    const QColor color = qvariant_cast<QColor>(data->colorData());
    // The data may claim a colour yet not convert to one; the swatch then stays as it is.
    if (!color.isValid())
        return false;
    applyUserColor(VColor(color));
    return true;
}

void VColorWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted.
    if (canTake(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VColorWidget::dropEvent(QDropEvent* event)
{
    if (applyDroppedColor(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VColorWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* save = menu.addAction(tr("Save to Color Library..."));
    // A dismissed menu returns null, which never equals the action.
    if (menu.exec(event->globalPos()) == save)
        emit saveColorToLibrary(VColor(m_color));
}

void VColorWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Leaves one pixel on each side for the border drawn last.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (!m_pixmap.isNull()) {
        // Letterboxed: a texture swatch is not stretched out of shape.
        const QSize fitted = m_pixmap.size().scaled(inner.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), fitted);
        target.moveCenter(inner.center());
        p.fillRect(inner, palette().color(QPalette::Window));
        p.drawPixmap(target, m_pixmap);
    } else
        p.fillRect(inner, QColor(m_color.red(), m_color.green(), m_color.blue()));
    // Half-transparent grey, so a disabled swatch still shows its content, dimmed.
    if (!isEnabled())
        p.fillRect(inner, QColor(128, 128, 128, 160));
    p.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    // A one-pixel outline reaches one pixel beyond the given width and height, hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
