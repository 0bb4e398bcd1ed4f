// The cloud-sharing plug-in's reports on the object fetched for a dragged link: the mouse
// cursor shows "Downloading!", the progress as a pie, then the object's thumbnail.
#include "VCloudDragCursor.h"

#include "VCloudEvents.h"
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VMainWindowDrops.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <QtDebug>

namespace
{
constexpr int kCursorSize = 64;
} // namespace

VCloudDragCursor::VCloudDragCursor(VContext* context, VMainWindowDrops& drops, QWidget* window)
    : QObject(window), drops(drops), window(window)
{
    // Without a plug-in or its object manager no callback is registered here.
    VCloudPlugin* plugin = context->cloudPlugin();
    if (TvkLoftBay::ObjectManager* manager = plugin ? plugin->objectManager() : nullptr)
        manager->setNewObjectCallback(postSharedObjectNew, static_cast<QObject*>(window));
}

// An override cursor of the application would hide the window's own cursor, so one is taken off
// before the new one is set.
void VCloudDragCursor::setCursor(const QPixmap& pixmap)
{
    QApplication::restoreOverrideCursor();
    window->unsetCursor();
    window->setCursor(QCursor(pixmap)); // hot spot in the centre
}

QPixmap VCloudDragCursor::downloadingCursor() const
{
    QPixmap pixmap(kCursorSize, kCursorSize);
    // A new pixmap has undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = window->font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = QCoreApplication::translate("VMainWindow", "Downloading!");
    const QFontMetrics metrics(font);
    painter.drawText(kCursorSize / 2 - metrics.horizontalAdvance(text) / 4,
                     kCursorSize / 2 + metrics.height() / 4, text);
    return pixmap;
}

// Draws the pie, then a white disc over its middle, then the number; in this order the pie becomes
// a ring with readable text inside. The pie starts at 90 * 16, twelve o'clock, and its positive
// span runs counter-clockwise. At 25 percent the span is 25 * 3.6 * 16 = 1440, a quarter turn.
QPixmap VCloudDragCursor::progressCursor(int percent) const
{
    QPixmap pixmap(kCursorSize, kCursorSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 102, 188));
    // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawPie(QRect(0, 0, kCursorSize, kCursorSize), 90 * 16, int(percent * 3.6 * 16));
    painter.setBrush(Qt::white);
    // 0.3 * 64 gives a radius of 19.2, which leaves 12.8 of the pie's 32 pixels visible as the
    // ring.
    const double radius = 0.3 * kCursorSize;
    painter.drawEllipse(QPointF(kCursorSize / 2.0, kCursorSize / 2.0), radius, radius);
    QFont font = window->font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = QStringLiteral("%1%").arg(percent);
    const QFontMetrics metrics(font);
    painter.drawText(kCursorSize / 2 - metrics.horizontalAdvance(text) / 2,
                     kCursorSize / 2 + metrics.height() / 4, text);
    return pixmap;
}

// Called both on a state report and when the thumbnail arrives, as either may come first; the call
// that finds both conditions met changes the cursor. The state is read from the object itself, not
// from the report, and an early return leaves the present cursor alone.
void VCloudDragCursor::showThumbnail()
{
    TvkLoftBay::SharedObject* object = drops.cloudObject();
    const QPixmap& thumbnail = drops.cloudPixmap();
    if (!object || object->state() != 2 || thumbnail.isNull())
        return;
    setCursor(thumbnail.scaledToWidth(128, Qt::FastTransformation));
}

// The type is compared as a plain number with the kType of each event class, and that match is
// what makes the static_cast in each case valid. Announcements, imports and thumbnails that do not
// belong to the dragged link are still consumed with true.
bool VCloudDragCursor::handle(QEvent* event)
{
    VMainWindowDrops* drag = &drops;
    switch (int(event->type())) {
    case SharedObjectNewEvent::kType: {
        TvkLoftBay::SharedObject* object = static_cast<SharedObjectNewEvent*>(event)->object;
        if (!object || drag->cloudUrl().isEmpty() || object->url() != drag->cloudUrl())
            return true;
        setCursor(downloadingCursor());
        // The callbacks' receiving side casts the void* back to QObject*, so the window must be
        // turned into exactly that type first.
        void* self = static_cast<QObject*>(window);
        object->setStateCallback(postSharedObjectState, self);
        object->setProgressCallback(postSharedObjectProgress, self);
        object->setThumbStateCallback(postSharedObjectThumbState, self);
        // The callbacks only post events, so the object is in place here before the first of its
        // reports is handled.
        drag->setCloudObject(object);
        // Drops the thumbnail of an earlier link, which showThumbnail() could otherwise show for
        // this object.
        drag->setCloudPixmap(QPixmap());
        return true;
    }
    case SharedObjectStateEvent::kType: {
        const auto* state = static_cast<SharedObjectStateEvent*>(event);
        if (state->state == 1) {
            if (state->object && !state->object->downloadThumbnail(1))
                qWarning() << "Could not download medium thumbnail!";
            return true;
        }
        if (state->state == 2 || state->state == 5) {
            showThumbnail();
        } else {
            QApplication::restoreOverrideCursor();
            window->unsetCursor();
        }
        // The transfer ended (or failed) for the link being dragged.
        if ((state->state == 3 || state->state == 4) && state->object && state->object == drag->cloudObject())
            drag->resetCloudDrag(true);
        return true;
    }
    case SharedObjectProgressEvent::kType: {
        const auto* progress = static_cast<SharedObjectProgressEvent*>(event);
        if (!drag->cloudObject())
            return false;
        // An unknown total shows that the download runs, without a share.
        if (progress->total <= 0) {
            setCursor(downloadingCursor());
            return true;
        }
        // Divided as double, since whole numbers would give 0 until the end: 512 of 2048 gives 25.
        // The fraction is cut off, and qBound holds the value at 100 if more arrives than was
        // announced.
        const int percent = int(double(progress->received) / double(progress->total) * 100.0);
        setCursor(progressCursor(qBound(0, percent, 100)));
        return true;
    }
    case SharedObjectImportedEvent::kType: {
        const auto* imported = static_cast<SharedObjectImportedEvent*>(event);
        if (!drag->cloudUrl().isEmpty() && imported->url == drag->cloudUrl())
            drag->setCloudFile(imported->path);
        return true;
    }
    case SharedObjectThumbStateEvent::kType: {
        const auto* thumb = static_cast<SharedObjectThumbStateEvent*>(event);
        // A late thumbnail of an earlier link's object fails this comparison and is ignored.
        if (thumb->state == 2 && thumb->object && thumb->object == drag->cloudObject()) {
            drag->setCloudPixmap(QPixmap(thumb->object->thumbnailPath()));
            showThumbnail();
        }
        return true;
    }
    default:
        return false;
    }
}
