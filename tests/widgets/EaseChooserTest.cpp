#include "VEaseChooser.h"
#include "VEaseChooserItemDelegate.h"

#include <QAbstractItemView>
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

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
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<VEase::Kind>(), VEase::EaseInOut);
}

TEST(EaseChooserTest, PhaseWrapsAfterItsEndAndHighlightRestartsIt)
{
    VEaseChooser chooser;
    VEaseChooserItemDelegate* delegate = chooser.itemDelegateOfList();
    delegate->setPhase(1.19);
    chooser.onTimeout(); // 1.202 > 1.2
    EXPECT_DOUBLE_EQ(delegate->phase(), -0.2);
    chooser.onTimeout();
    EXPECT_NEAR(delegate->phase(), -0.188, 1e-12);

    delegate->setPhase(0.7);
    emit chooser.highlighted(2);
    EXPECT_NEAR(delegate->phase(), -0.188, 1e-12);
}

TEST(EaseChooserTest, PictureFollowsTheEaseCurve)
{
    // 200-wide row, 24-wide picture: 176 pixels of travel.
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(0, 0.5, 200, 24), 88);
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(1, 0.5, 200, 24), 44);
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(2, 0.5, 200, 24), 132);
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(3, -0.1, 200, 24), 0);
    EXPECT_EQ(VEaseChooserItemDelegate::pictureOffset(3, 1.1, 200, 24), 176);
    VEaseChooser chooser;
    EXPECT_EQ(chooser.itemDelegateOfList()->sizeHint({}, {}), QSize(200, 32));
}

} // namespace
