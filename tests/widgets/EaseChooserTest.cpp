/*
 * Checks a combo box of four ease kinds whose list delegate draws a sliding preview picture. A
 * timer tick advances the delegate's phase, the ease curve turns that phase into a pixel offset,
 * and the row of the current kind is painted with the picture at that offset. The tests call the
 * tick handler, the offset function and the paint routine directly, so none of them waits for real
 * time to pass.
 */
#include "VEaseChooser.h"
#include "VEaseChooserItemDelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace
{

TEST(EaseChooserTest, ItemsCarryTheirKindsAndTheTimerRuns)
{
    VEaseChooser chooser;
    const char* texts[] = {"Linear", "Ease In", "Ease Out", "Ease In/Out"};
    ASSERT_EQ(chooser.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chooser.itemText(i).toStdString(), texts[i]);
        EXPECT_EQ(chooser.itemData(i, Qt::UserRole).toInt(), i);
    }
    EXPECT_TRUE(chooser.previewTimer()->isActive());
    EXPECT_EQ(chooser.previewTimer()->interval(), 25);
    EXPECT_FALSE(QPixmap(":ui/widgets/translate_ease.png").isNull());
}

TEST(EaseChooserTest, SetEaseShowsTheKindAndMakesItCurrent)
{
    VEaseChooser chooser;
    QSignalSpy spy(&chooser, &VEaseChooser::easeChanged);
    chooser.setEase(3);
    EXPECT_EQ(chooser.currentText().toStdString(), "Ease In/Out");
    EXPECT_EQ(chooser.itemDelegateOfList()->currentKind(), 3);
    // Stops the test here if nothing was emitted, since the next line reads the first recorded
    // signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<VEase::Kind>(), VEase::EaseInOut);
}

TEST(EaseChooserTest, PhaseWrapsAfterItsEndAndHighlightRestartsIt)
{
    VEaseChooser chooser;
    VEaseChooserItemDelegate* delegate = chooser.itemDelegateOfList();
    delegate->setPhase(1.19);
    chooser.onTimeout(); // 1.202 > 1.2
    // Each tick adds 0.012, and passing 1.2 sets the phase to exactly -0.2, dropping the 0.002
    // excess.
    EXPECT_DOUBLE_EQ(delegate->phase(), -0.2);
    chooser.onTimeout();
    EXPECT_NEAR(delegate->phase(), -0.188, 1e-12);

    delegate->setPhase(0.7);
    emit chooser.highlighted(2);
    // A highlight leaves the phase one tick past the start, -0.2 + 0.012, whatever it was before.
    EXPECT_NEAR(delegate->phase(), -0.188, 1e-12);
}

TEST(EaseChooserTest, PictureFollowsTheEaseCurve)
{
    // 200-wide row, 24-wide picture: 176 pixels of travel.
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(0, 0.5, 200, 24), 88);
    // Ease in has covered a quarter of the way at half time, 0.25 * 176 = 44; ease out has covered
    // three quarters, 132.
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(1, 0.5, 200, 24), 44);
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(2, 0.5, 200, 24), 132);
    // Phases run from -0.2 to 1.2, so those outside 0 to 1 hold the picture at an end of its
    // travel.
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(3, -0.1, 200, 24), 0);
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(3, 1.1, 200, 24), 176);
    VEaseChooser chooser;
    EXPECT_EQ(chooser.itemDelegateOfList()->sizeHint({}, {}), QSize(200, 32));
}

} // namespace

namespace
{

// Paints one row of the chooser's list into an image, unselected.
QImage paintRow(VEaseChooser& chooser, int row)
{
    QImage image(200, 32, QImage::Format_ARGB32);
    // A new QImage has uninitialized pixels, so the colour checks need a known background.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 32);
    // Without State_Selected, a picture in the row can only come from its being the current kind.
    option.state = QStyle::State_Enabled;
    option.palette = chooser.palette();
    option.font = chooser.font();
    option.fontMetrics = chooser.fontMetrics();
    chooser.itemDelegateOfList()->paint(&painter, option, chooser.model()->index(row, 0));
    return image;
}

TEST(EaseChooserTest, CurrentRowSlidesItsPictureWithoutHighlight)
{
    VEaseChooser chooser;
    chooser.previewTimer()->stop();
    chooser.setEase(3);
    chooser.itemDelegateOfList()->setPhase(0.5); // in/out at 0.5: half of 176 pixels of travel
    const QColor ball(40, 120, 220);
    const QImage current = paintRow(chooser, 3);
    // The picture starts at x = 88, and 12 is half its width, so this samples its middle column.
    EXPECT_EQ(current.pixelColor(88 + 12, 12), ball);
    EXPECT_NE(current.pixelColor(12, 12), ball);
    const QImage other = paintRow(chooser, 0); // neither current nor highlighted: text only
    EXPECT_NE(other.pixelColor(88 + 12, 12), ball);
    EXPECT_NE(other.pixelColor(12, 12), ball);
}

} // namespace
