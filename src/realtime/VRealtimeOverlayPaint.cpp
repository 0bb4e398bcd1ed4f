// The overlay's painter layers: banner, popup message, heads-up display, status icons, the
// render-region box, the rubber band and the axis legend's letters.
#include "VCameraContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VOverlayScene.h"
#include "VPerspectiveDrawing.h"
#include "VRealtimeContext.h"
#include "VRealtimeOverlay.h"
#include "VRenderContext.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QLocale>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Paints the overlay's two-dimensional layers with one QPainter, in a fixed order set by
// paintForeground. That method first stores the view size in width and height, from which the
// other layers work out their positions. The painter is saved and restored once around the whole
// sequence, so a font, pen, brush or opacity set by one layer stays in force for the next until it
// is replaced. Each layer reads its state from the context or from members and does nothing, or
// shows zeros, when that state is absent.
const QColor kBoxPen(50, 50, 50, 128);
const QColor kTextPen(10, 10, 10, 200);

// A modifier's key name as the keyboard shows it ("ALT", "CTRL"), in bold.
QString boldKeyName(Qt::KeyboardModifier modifier)
{
    // A modifier alone comes out with a trailing plus sign, such as "Ctrl+", which is removed to
    // leave CTRL. The bold tags rely on drawBanner setting rich text.
    QString name = QKeySequence(int(modifier)).toString(QKeySequence::NativeText);
    name.remove(QLatin1Char('+'));
    return QStringLiteral("<b>%1</b>").arg(name.toUpper());
}

} // namespace

// Any value outside 1 to 4 gives an empty string, which paintForeground takes as no banner.
QString VRealtimeOverlay::bannerText(int dropHint)
{
    switch (dropHint) {
    case 1:
        return tr("Set Environment");
    case 2:
        return tr("Set Backplate");
    case 3:
        return tr("Hold %1 to retain textures and/or %2 to retain labels")
            .arg(boldKeyName(Qt::AltModifier), boldKeyName(Qt::ControlModifier));
    case 4:
        return tr("VistrelVR Preview");
    default:
        return QString();
    }
}

void VRealtimeOverlay::paintForeground(QPainter* painter, const QSize& viewSize)
{
    width = viewSize.width();
    height = viewSize.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    VRenderContext* render = context->renderContext();
    // A pause takes precedence over a drop hint, so there is one banner at most. It is large and
    // centred, but moves to the top in presentation mode.
    if (render && render->isPaused()) {
        drawBanner(painter, tr("Paused"), 40, context->presentationMode());
    } else {
        const QString text = bannerText(context->dropHint());
        if (!text.isEmpty())
            drawBanner(painter, text, 14, true);
    }
    if (!context->popupMessage().isEmpty()) {
        drawPopupMessage(painter);
        // Painting repeats while the message is up, so the flag limits the removal to one request.
        // It is set before the callback runs, so a repaint started from there would not ask again.
        if (!popupShown) {
            popupShown = true;
            if (schedulePopupRemoval)
                schedulePopupRemoval(context->popupTime());
        }
    }
    // Also asks for an active engine, so the display is not shown with figures from an idle one.
    if (VContextServices::current().configuration().enableHeadsupDisplay && render && render->apiActive())
        drawHeadsUpDisplay(painter);
    drawStatusIcons(painter);
    if (regionOn)
        drawRegionBox(painter);
    drawRubberBand(painter);
    if (perspectiveLines)
        perspectiveLines->paintLetters(painter);
    if (VContextServices::current().configuration().enableCoordinateLegend && !context->loading())
        drawLegendLetters(painter);
    painter->restore();
}

// With top the box sits 10 pixels below the upper edge, otherwise in the middle. A text of 100 by
// 20 in an 800 by 600 view gets a centred box at (340, 290), 120 by 24, with the text at (350,
// 292).
void VRealtimeOverlay::drawBanner(QPainter* painter, const QString& text, int pointSize, bool top)
{
    QFont font = painter->font();
    font.setPointSize(pointSize);
    painter->setFont(font);
    QStaticText staticText(text);
    // A negative width turns wrapping off, so the size read below is that of the unbroken text.
    staticText.setTextWidth(-1);
    staticText.setTextFormat(Qt::RichText);
    // Lays the text out with the painter's transform and the new font, so the size used for the
    // box matches what is drawn.
    staticText.prepare(painter->transform(), font);
    const QSizeF size = staticText.size();
    const double boxWidth = size.width() + 20.0;
    const double boxTop = top ? 10.0 : height / 2.0 - size.height() / 2.0;
    const QRectF box((width - boxWidth) / 2.0, boxTop, boxWidth, size.height() + 4.0);
    painter->setPen(kBoxPen);
    painter->setBrush(QColor(200, 200, 200, 200));
    painter->drawRect(box);
    painter->setPen(kTextPen);
    painter->drawStaticText(box.topLeft() + QPointF(10.0, 2.0), staticText);
}

void VRealtimeOverlay::drawPopupMessage(QPainter* painter)
{
    QFont font = painter->font();
    font.setPointSize(10);
    painter->setFont(font);
    const QString& text = context->popupMessage();
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    const int boxWidth = bounds.width() + 20;
    // Sits in the lower right corner: a text of 100 by 15 in an 800 by 600 view gives a box at
    // (679, 579), 120 wide, which leaves 10 pixels on either side of the centred text.
    const QRect box(width - 1 - boxWidth, height - 6 - bounds.height(), boxWidth, bounds.height());
    painter->setPen(kBoxPen);
    painter->setBrush(QColor(200, 200, 200, 128));
    painter->drawRect(box);
    painter->setPen(kTextPen);
    painter->drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

// Collects label and value pairs first, measures them, then draws a box that fits. A new row needs
// only another entry in rows, since the size and positions follow from the list.
void VRealtimeOverlay::drawHeadsUpDisplay(QPainter* painter)
{
    tvkRT_api* api = context->realtimeApi();
    tvkScene_manager* scene = context->sceneManager();
    VRenderContext* render = context->renderContext();
    const VCameraContext* camera = context->camera();
    const QLocale locale = QLocale::system();
    const bool nurbs = VOverlayScene::nurbsRendering(context);
    const int nurbsParts = scene ? scene->special_count() : 0;
    std::vector<std::pair<QString, QString>> rows;
    rows.emplace_back(tr("FPS:"),
                      QStringLiteral("%1").arg(double(api ? api->frame_rate() : 0.0f), 0, 'f', 1));
    // The secondary total is used only when NURBS rendering is on and the scene has such parts;
    // otherwise it is the polygon total.
    const qint64 triangles =
        !scene ? 0 : (nurbs && nurbsParts != 0 ? scene->secondary_total() : scene->polygon_total());
    rows.emplace_back(tr("Triangles:"), locale.toString(triangles));
    if (nurbsParts != 0)
        rows.emplace_back(tr("NURBS:"), locale.toString(nurbsParts));
    rows.emplace_back(tr("Res:"), QStringLiteral("%1 x %2")
                                      .arg(render ? render->realtimeWidth() : 0)
                                      .arg(render ? render->realtimeHeight() : 0));
    rows.emplace_back(tr("Focal Length:"),
                      QStringLiteral("%1").arg(double(camera ? camera->focalLength() : 0.0f), 3, 'f', 1));

    QFont font = painter->font();
    font.setPixelSize(12);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    int labelWidth = 0;
    int valueWidth = 0;
    for (const auto& [label, value] : rows) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(value));
    }
    const int count = int(rows.size());
    painter->setPen(kBoxPen);
    painter->setBrush(QColor(200, 200, 200, 128));
    // Five pixels lie left of the labels, between the columns and right of the values. Widths of
    // 80 and 60 with five rows of height 15 give a box of 155 by 93.
    painter->drawRect(QRect(0, 0, labelWidth + valueWidth + 15, count * (lineHeight + 3) + 3));
    painter->setPen(kTextPen);
    for (int j = 0; j < count; ++j) {
        const int top = 3 + j * (lineHeight + 3);
        painter->drawText(QRect(5, top, labelWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          rows[j].first);
        painter->drawText(QRect(labelWidth + 10, top, valueWidth, lineHeight),
                          Qt::AlignRight | Qt::AlignVCenter, rows[j].second);
    }
}

// Sets an opacity that also applies to the layers painted after it, until paintForeground restores
// the painter.
void VRealtimeOverlay::drawStatusIcons(QPainter* painter)
{
    painter->setOpacity(0.6);
    const VCameraContext* camera = context->camera();
    const VRenderContext* render = context->renderContext();
    const std::pair<bool, const QImage*> icons[] = {
        {camera && camera->isLocked(), &cameraLockIcon},
        {render && render->performanceMode(), &performanceIcon},
        {VOverlayScene::nurbsRendering(context), &nurbsIcon},
    };
    // Icons are placed from the right edge inwards, and one that is off or has no image takes no
    // room. Two 32-pixel icons in a view 800 wide land at 758 and 716.
    int right = width;
    for (const auto& [shown, icon] : icons) {
        if (!shown || icon->isNull())
            continue;
        right -= 10 + icon->width();
        painter->drawImage(QPoint(right, 10), *icon);
    }
}

void VRealtimeOverlay::drawRegionBox(QPainter* painter)
{
    // The stored right and bottom are the last pixels inside the region; adding 1 makes them the
    // first outside, so r - l and b - t are its size.
    const int l = region[0], t = region[1], r = region[2] + 1, b = region[3] + 1;
    const QColor shade = QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.7f);
    // The four shades turn around the region without overlapping, since a pixel covered twice
    // would be darker. For a region of 100 to 299 by 50 to 149 this one covers x 0 to 99 and y 0
    // to 149, and the next takes x 0 to 299 from y 150 down. A region touching the border makes an
    // empty rectangle.
    painter->fillRect(QRect(QPoint(0, 0), QPoint(l - 1, b - 1)), shade);
    painter->fillRect(QRect(QPoint(0, b), QPoint(r - 1, height - 1)), shade);
    painter->fillRect(QRect(QPoint(r, t), QPoint(width - 1, height - 1)), shade);
    painter->fillRect(QRect(QPoint(l, 0), QPoint(width - 1, t - 1)), shade);
    painter->setPen(QPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f)));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(l, t, r - l, b - t));
    // The wide pen turns each point into a 9-pixel handle, at the corners and the middle of each
    // side.
    QPen handles(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f));
    handles.setWidth(9);
    painter->setPen(handles);
    const int middleX = (l + r) / 2, middleY = (t + b) / 2;
    for (const QPoint& p : {QPoint(l, t), QPoint(r, t), QPoint(r, b), QPoint(l, b), QPoint(middleX, t),
                            QPoint(r, middleY), QPoint(middleX, b), QPoint(l, middleY)})
        painter->drawPoint(p);
}

void VRealtimeOverlay::drawRubberBand(QPainter* painter)
{
    const VRealtimeContext* realtime = context->realtime();
    if (!realtime || realtime->boxState() != VRealtimeContext::BoxDragging)
        return;
    QPen pen(QColor(255, 128, 64, 255));
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Dragging up or to the left puts the end before the start; normalized swaps the edges so the
    // size is positive.
    painter->drawRect(QRect(realtime->boxStart(), realtime->boxEnd()).normalized());
}

// The legend's letters at 60 pixels along each axis from its origin (50, 50), y upwards.
void VRealtimeOverlay::drawLegendLetters(QPainter* painter)
{
    VOverlayCamera camera;
    if (!VOverlayScene::camera(context, camera))
        return;
    // The same projection as in drawCoordinateLegend; both must change together or the letters
    // drift away from the arrows.
    const QVector3D direction(float(camera.direction[0]), float(camera.direction[1]),
                              float(camera.direction[2]));
    const QVector3D up =
        QVector3D(float(camera.up[0]), float(camera.up[1]), float(camera.up[2])).normalized();
    const QVector3D right = QVector3D::crossProduct(direction.normalized(), up);
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const char* letters[3] = {"x", "y", "z"};
    QFont font = painter->font();
    font.setPixelSize(12);
    painter->setFont(font);
    for (int k = 0; k < 3; ++k) {
        painter->setPen(colours[k]);
        const double x = 50.0 + 60.0 * right[k];
        // The painter counts y downwards and the arrows are drawn with y upwards, hence the flip.
        // With height 600 and an axis pointing straight up, y is 600 - 110 = 490, ten pixels
        // beyond the arrow's tip.
        const double y = height - (50.0 + 60.0 * up[k]);
        painter->drawText(QPointF(x, y), QString::fromLatin1(letters[k]));
    }
}
