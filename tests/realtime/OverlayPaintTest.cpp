// The overlay's painter layers onto an 800 x 600 black image, read back pixel by pixel: the
// heads-up display's box, the "Paused" banner's place, the drop hints' texts, the status
// icons from the right edge, the popup message and its removal, the region box's shading and
// the rubber band; and the region box's hit test, drags and mouse routing.
#include "RealtimeTestSupport.h"
#include "VRealtimeOverlay.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStaticText>

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;

bool isBackground(QRgb pixel)
{
    return qRed(pixel) < 3 && qGreen(pixel) < 3 && qBlue(pixel) < 3;
}

// The overlay works on the base fixture's context and is painted into a fresh image by each
// paint(), so a test changes the state, paints again and compares. No popup timer runs here: the
// scheduler only records the delay asked for, and a test removes the message itself.
class OverlayPaintTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        overlay = std::make_unique<VRealtimeOverlay>(context);
        overlay->resize(kWidth, kHeight);
        overlay->setPopupScheduler([this](int ms) { scheduled.push_back(ms); });
    }
    void TearDown() override
    {
        // The overlay was built on the base's context, so it goes before the base is torn down.
        overlay.reset();
        RealtimeTest::TearDown();
    }
    QImage paint()
    {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        overlay->paintForeground(&painter, QSize(kWidth, kHeight));
        painter.end();
        return image;
    }
    // The last non-background pixel along a row from x = 0 while the row stays painted.
    static int paintedRunEnd(const QImage& image, int y)
    {
        // The first pixel counts as painted without being looked at: 0 comes back for a run of one
        // pixel and for an unpainted start alike. A filled box over columns 0 to 119 gives 119.
        int x = 0;
        while (x + 1 < image.width() && !isBackground(image.pixel(x + 1, y)))
            ++x;
        return x;
    }
    static int paintedColumnEnd(const QImage& image, int x)
    {
        int y = 0;
        while (y + 1 < image.height() && !isBackground(image.pixel(x, y + 1)))
            ++y;
        return y;
    }
    // The first and last painted rows of a column, or {-1, -1}.
    static std::pair<int, int> paintedRows(const QImage& image, int x)
    {
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y)
            if (!isBackground(image.pixel(x, y))) {
                if (first < 0)
                    first = y;
                last = y;
            }
        return {first, last};
    }

    std::unique_ptr<VRealtimeOverlay> overlay;
    std::vector<int> scheduled;
};

TEST_F(OverlayPaintTest, HeadsUpDisplayBoxFitsItsWidestLabelAndValue)
{
    services.config.enableHeadsupDisplay = true;
    ASSERT_TRUE(startApi());
    render->setRealtimeResolution(640, 480);
    const QImage image = paint();
    QImage probe(1, 1, QImage::Format_ARGB32);
    QFont font = QPainter(&probe).font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // Four rows without NURBS parts: the widest label is "Focal Length:", the widest value
    // "640 x 480" (a 45 degree view on a 36 mm frame is 43.5 mm; no frames, no triangles).
    int labels = 0, values = 0;
    // Labels and values are measured as two columns: the widest label stands in the focal length
    // row, the widest value in the resolution row, and the box has to hold both.
    for (const char* label : {"FPS:", "Triangles:", "Res:", "Focal Length:"})
        labels = std::max(labels, metrics.horizontalAdvance(QString::fromLatin1(label)));
    for (const char* value : {"0.0", "0", "640 x 480", "43.5"})
        values = std::max(values, metrics.horizontalAdvance(QString::fromLatin1(value)));
    const int boxWidth = labels + values + 15;
    // Each of the four rows takes the font's height and 3 pixels more, with another 3 for the box:
    // a height of 15 gives 4 * 18 + 3 = 75.
    const int boxHeight = 4 * (metrics.height() + 3) + 3;
    EXPECT_NEAR(paintedRunEnd(image, 1), boxWidth, 1);
    EXPECT_NEAR(paintedColumnEnd(image, 1), boxHeight, 1);
}

TEST_F(OverlayPaintTest, HeadsUpDisplayNeedsTheSettingAndAnActiveApi)
{
    ASSERT_TRUE(startApi());
    EXPECT_TRUE(isBackground(paint().pixel(2, 2))) << "off in the configuration";
    services.config.enableHeadsupDisplay = true;
    EXPECT_FALSE(isBackground(paint().pixel(2, 2)));
}

TEST_F(OverlayPaintTest, PausedBannerSitsMidViewOrAtTheTopInPresentationMode)
{
    ASSERT_TRUE(startApi());
    render->setRenderPaused(true);
    QFont font;
    font.setPointSize(40);
    QStaticText text(QStringLiteral("Paused"));
    // Laid out with the 40 point font first, as size() would otherwise measure the text in the
    // default font.
    text.prepare(QTransform(), font);
    const double textHeight = text.size().height();
    for (bool presentation : {false, true}) {
        context->setPresentationMode(presentation);
        const QImage image = paint();
        const auto [top, bottom] = paintedRows(image, kWidth / 2);
        // An empty column gives -1 and ends the test here, before row -1 would be read from the
        // image.
        ASSERT_GE(top, 0) << presentation;
        // The box is the text's height plus 4, its top at 10 or at half the view less half the text.
        const double expectedTop = presentation ? 10.0 : kHeight / 2.0 - textHeight / 2.0;
        // A text 60 pixels high puts the top at 300 - 30 = 270 outside presentation mode, and the
        // box then spans about 64 rows.
        EXPECT_NEAR(top, expectedTop, 1.5) << presentation;
        EXPECT_NEAR(bottom - top, textHeight + 4.0, 2.0) << presentation;
        // Centred horizontally: as much background on either side along the box's middle row.
        const int row = (top + bottom) / 2;
        // Both scans come from the outside and stop at the box's edge, so the letters in it play
        // no part. A box over columns 300 to 499 gives left 300 and 799 - 499 = 300.
        int left = 0, right = kWidth - 1;
        while (left < kWidth && isBackground(image.pixel(left, row)))
            ++left;
        while (right > 0 && isBackground(image.pixel(right, row)))
            --right;
        EXPECT_NEAR(left, kWidth - 1 - right, 2) << presentation;
    }
}

TEST_F(OverlayPaintTest, DropHintBanners)
{
    const struct {
        int hint;
        QStringList contains;
    } cases[] = {
        {1, {"Set Environment"}},
        {2, {"Set Backplate"}},
        {3, {"Hold <b>ALT</b> to retain textures", "and/or <b>CTRL</b> to retain labels"}},
        {4, {"VistrelVR Preview"}},
    };
    for (const auto& c : cases)
        for (const QString& part : c.contains)
            EXPECT_TRUE(VRealtimeOverlay::bannerText(c.hint).contains(part))
                << c.hint << VRealtimeOverlay::bannerText(c.hint).toStdString();
    EXPECT_TRUE(VRealtimeOverlay::bannerText(0).isEmpty());
    context->setDropHint(2);
    const QImage image = paint();
    EXPECT_FALSE(isBackground(image.pixel(kWidth / 2, 12))) << "the banner's box at the top";
}

TEST_F(OverlayPaintTest, StatusIconsLineUpTenPixelsApartFromTheRightEdge)
{
    ASSERT_TRUE(startApi());
    camera->setLocked(true);
    render->setPerformanceMode(true);
    // Counted from the right: 800 - 10 - 24 = 766 for the lock, then 766 - 10 - 24 = 732 for the
    // next icon. The heads-up display stays off, as its box would paint columns outside the icons.
    const QImage image = paint();
    // 24-pixel icons: the lock at 766..789, the performance mark at 732..755, rows 10..33.
    std::vector<bool> painted(kWidth, false);
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y)
            if (!isBackground(image.pixel(x, y))) {
                painted[size_t(x)] = true;
                EXPECT_GE(y, 10) << x;
                EXPECT_LE(y, 33) << x;
            }
    for (int x = 0; x < kWidth; ++x) {
        const bool inIcon = (x >= 766 && x <= 789) || (x >= 732 && x <= 755);
        if (!inIcon) {
            EXPECT_FALSE(painted[size_t(x)]) << x;
        }
    }
    // The loops above pass on an empty picture too, so each icon must have painted at least one
    // column; the end of a range is exclusive, hence 790 and 756.
    EXPECT_TRUE(std::count(painted.begin() + 766, painted.begin() + 790, true) > 0);
    EXPECT_TRUE(std::count(painted.begin() + 732, painted.begin() + 756, true) > 0);
}

TEST_F(OverlayPaintTest, PopupMessageShowsUntilItsTimerFires)
{
    context->setPopupMessage(QStringLiteral("Scene saved"), 2500);
    QImage image = paint();
    ASSERT_EQ(scheduled, std::vector<int>{2500});
    // Its box ends at the right edge less one pixel and six pixels above the bottom.
    EXPECT_FALSE(isBackground(image.pixel(kWidth - 3, kHeight - 9)));
    EXPECT_TRUE(isBackground(image.pixel(kWidth - 3, kHeight - 3)));
    paint();
    EXPECT_EQ(scheduled.size(), 1u) << "one removal per message";
    // Done by hand in place of the timer, which the recorder never starts.
    overlay->removePopupMessage();
    EXPECT_TRUE(context->popupMessage().isEmpty());
    image = paint();
    EXPECT_TRUE(isBackground(image.pixel(kWidth - 3, kHeight - 9)));
    context->setPopupMessage(QStringLiteral("Next"));
    paint();
    EXPECT_EQ(scheduled, (std::vector<int>{2500, 4000})) << "4000 ms unless the sender says otherwise";
}

TEST_F(OverlayPaintTest, RegionBoxShadesTheOutsideAtTheIconsOpacity)
{
    overlay->setRegionRendering(true, QRect(QPoint(100, 100), QPoint(199, 149)));
    const QImage image = paint();
    // (0.3, 0.3, 0.3) at alpha 0.7 x 0.6 over black.
    const int shade = int(0.3 * 0.7 * 0.6 * 255.0 + 0.5);
    for (const QPoint& p : {QPoint(50, 50), QPoint(150, 300), QPoint(400, 125), QPoint(150, 20)}) {
        EXPECT_NEAR(qRed(image.pixel(p)), shade, 2) << p.x() << "," << p.y();
        EXPECT_EQ(qRed(image.pixel(p)), qBlue(image.pixel(p)));
    }
    EXPECT_TRUE(isBackground(image.pixel(150, 125))) << "inside the box";
    EXPECT_GT(qRed(image.pixel(100, 100)), 100) << "a corner handle";
}

TEST_F(OverlayPaintTest, RubberBandIsANormalisedDottedOrangeRectangle)
{
    realtime->setBoxState(VRealtimeContext::BoxDragging);
    // The corners are given from bottom right to top left, so the band has to be put in order
    // first: it covers x 250 to 300 and y 150 to 200.
    realtime->setBox(QPoint(300, 200), QPoint(250, 150));
    const QImage image = paint();
    int orange = 0;
    for (int x = 250; x <= 300; ++x) {
        const QRgb p = image.pixel(x, 150);
        if (!isBackground(p)) {
            ++orange;
            // This order of the channels also holds for orange faded over black, so blended pixels
            // of the line pass too.
            EXPECT_GT(qRed(p), qGreen(p));
            EXPECT_GT(qGreen(p), qBlue(p));
        }
    }
    EXPECT_GT(orange, 10);
    EXPECT_LT(orange, 51) << "dotted";
    for (int y = 0; y < kHeight; ++y)
        if (y < 148 || y > 202) {
            EXPECT_TRUE(isBackground(image.pixel(275, y))) << y;
        }
    realtime->setBoxState(VRealtimeContext::BoxIdle);
    EXPECT_TRUE(isBackground(paint().pixel(275, 150)));
}

TEST_F(OverlayPaintTest, RegionHitTestOrder)
{
    // The box covers 100 to 199 and 100 to 149, but its far handles sit one pixel beyond, at left
    // + width = 200 and top + height = 150. A handle reaches four pixels along an axis: (96, 100)
    // still hits and (95, 100) misses, while (104, 101), four across and one down, is already
    // inside.
    overlay->setRegionRendering(true, QRect(QPoint(100, 100), QPoint(199, 149)));
    // Corners (100, 100), (200, 100), (200, 150), (100, 150); middles at x 150 and y 125.
    const struct {
        QPoint point;
        int code;
    } cases[] = {
        {{101, 101}, RegionTopLeft},   {{198, 101}, RegionTopRight}, {{202, 152}, RegionBottomRight},
        {{97, 151}, RegionBottomLeft}, {{150, 102}, RegionTop},      {{152, 149}, RegionBottom},
        {{103, 125}, RegionLeft},      {{197, 124}, RegionRight},    {{150, 125}, RegionInside},
        {{104, 101}, RegionInside},    {{300, 300}, RegionOutside},  {{96, 100}, RegionTopLeft},
        {{95, 100}, RegionOutside},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlay->regionHitTest(c.point), c.code) << c.point.x() << "," << c.point.y();
    // Where two handles are near, the corners come first, top left before top right.
    overlay->setRegionRendering(true, QRect(QPoint(100, 100), QPoint(103, 103)));
    EXPECT_EQ(overlay->regionHitTest(QPoint(102, 100)), RegionTopLeft);
    EXPECT_EQ(overlay->regionHitTest(QPoint(103, 104)), RegionBottomRight) << "before bottom left";
    // (104, 103) is one pixel from the bottom right corner and three from the top right one, so
    // the order decides and not the nearness.
    EXPECT_EQ(overlay->regionHitTest(QPoint(104, 103)), RegionTopRight) << "before bottom right";
}

TEST_F(OverlayPaintTest, RegionDrags)
{
    // The edges differ when dragged past the opposite one: the left edge takes the right one
    // along, leaving a single column at x 250, while the bottom edge stops at the top, leaving the
    // single row y 100. The whole box dragged 150 to the left would start at -50 and is held at 0;
    // on the right it is held at 800 - 100 = 700.
    const struct {
        const char* what;
        QPoint press;
        std::vector<QPoint> moves;
        QRect result;
    } cases[] = {
        {"left middle past the right edge collapses",
         {100, 125},
         {{250, 125}},
         QRect(QPoint(250, 100), QPoint(250, 149))},
        {"whole box against the left edge keeps its size", {150, 125}, {{0, 125}}, QRect(0, 100, 100, 50)},
        {"then against the right edge", {150, 125}, {{0, 125}, {900, 125}}, QRect(700, 100, 100, 50)},
        {"top-left corner", {100, 100}, {{90, 80}}, QRect(QPoint(90, 80), QPoint(199, 149))},
        {"bottom edge above the top collapses",
         {150, 150},
         {{150, 20}},
         QRect(QPoint(100, 100), QPoint(199, 100))},
    };
    for (const auto& c : cases) {
        overlay->setRegionRendering(true, QRect(QPoint(100, 100), QPoint(199, 149)));
        // Made after the box is set, so only the moves are counted: one signal for each, the last
        // with the final box.
        QSignalSpy changed(render.get(), &VRenderContext::realtimeRegionChanged);
        EXPECT_TRUE(overlay->mousePress(c.press.x(), c.press.y(), Qt::LeftButton, Qt::NoModifier)) << c.what;
        for (const QPoint& p : c.moves)
            EXPECT_TRUE(overlay->mouseMove(p.x(), p.y(), Qt::LeftButton, Qt::NoModifier)) << c.what;
        EXPECT_EQ(overlay->regionRect(), c.result) << c.what;
        ASSERT_EQ(changed.count(), int(c.moves.size())) << c.what;
        EXPECT_EQ(changed.last().at(0).toRect(), c.result) << c.what;
    }
    overlay->setRegionRendering(false, QRect());
}

TEST_F(OverlayPaintTest, ModifiedPressesOnTheBoxGoToTheToolsAndTheImage)
{
    overlay->setRegionRendering(true, QRect(QPoint(100, 100), QPoint(199, 149)));
    const struct {
        int buttons, modifiers;
        bool used;
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true},
        {Qt::LeftButton, Qt::ControlModifier, false},
        {Qt::LeftButton, Qt::ShiftModifier, false},
        {Qt::RightButton, Qt::NoModifier, false},
    };
    // The first case shifts the box 10 pixels right and (150, 125) stays inside it, so the later
    // refusals come from the button or the modifier and not from the place. No release is sent
    // between the cases: a refused press and move must not carry on the earlier drag.
    for (const auto& c : cases) {
        EXPECT_EQ(overlay->mousePress(150, 125, c.buttons, c.modifiers), c.used)
            << c.buttons << " " << c.modifiers;
        EXPECT_EQ(overlay->mouseMove(160, 125, c.buttons, c.modifiers), c.used)
            << c.buttons << " " << c.modifiers;
    }
    EXPECT_FALSE(overlay->mousePress(400, 400, Qt::LeftButton, Qt::NoModifier)) << "outside the box";
    overlay->setRegionRendering(false, QRect());
    EXPECT_FALSE(overlay->mousePress(150, 125, Qt::LeftButton, Qt::NoModifier)) << "region rendering off";
}

} // namespace
