/*
 * Drives dialogs, a dial, a thumb wheel and clickable labels with synthetic mouse and key events
 * and checks the resulting values and signals. The dialog tests share one stored setting through
 * QSettings, so the key is removed or overwritten before each step that depends on it. The dial
 * and wheel tests run tables of drags, with a new widget per row so that no angle or value carries
 * over from the row before.
 */
#include "QtThumbWheel.h"
#include "VDeleteItemsDialog.h"
#include "VDialWidget.h"
#include "VDontShowAgainDialog.h"
#include "VFlipLabel.h"
#include "VLabel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using Button = QDialogButtonBox::StandardButton;

// The last argument of rememberedAnswer() names the one answer that may be remembered. Any other
// stored value, whether another button or text that is no number, reads as NoButton, which means
// the question still has to be asked.
TEST(DontShowAgain, OnlyTheAllowedAnswerIsRemembered)
{
    const QString key = "VOutputWindow_saveOnClose";
    struct Case {
        const char* what;
        QVariant stored;
        Button expected;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), QDialogButtonBox::NoButton},
        {"no remembered", int(QDialogButtonBox::No), QDialogButtonBox::No},
        {"another answer stored by hand", int(QDialogButtonBox::Yes), QDialogButtonBox::NoButton},
        {"garbage", "yes please", QDialogButtonBox::NoButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().remove(key);
        // An invalid QVariant stands for nothing stored, so the key is left absent in that case.
        if (c.stored.isValid())
            QSettings().setValue(key, c.stored);
        EXPECT_EQ(VDontShowAgainDialog::rememberedAnswer(key, QDialogButtonBox::No), c.expected);
    }

    // With the answer remembered, ask() answers without showing anything.
    QSettings().setValue(key, int(QDialogButtonBox::No));
    // The default here is Cancel, so a result of No can come from the stored setting and not from
    // the default.
    EXPECT_EQ(
        VDontShowAgainDialog::ask(nullptr, key, "Save", "Save?",
                                  QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel,
                                  QDialogButtonBox::Cancel, QDialogButtonBox::No),
        QDialogButtonBox::No);

    QSettings().remove(key);
    // Storing takes both a ticked box and the allowed answer. Yes with the box ticked and No with
    // it unticked each leave the key absent; No with it ticked is written as the button's integer
    // value.
    VDontShowAgainDialog::remember(key, QDialogButtonBox::Yes, true, QDialogButtonBox::No);
    EXPECT_FALSE(QSettings().contains(key));
    VDontShowAgainDialog::remember(key, QDialogButtonBox::No, false, QDialogButtonBox::No);
    EXPECT_FALSE(QSettings().contains(key));
    VDontShowAgainDialog::remember(key, QDialogButtonBox::No, true, QDialogButtonBox::No);
    EXPECT_EQ(QSettings().value(key).toInt(), int(QDialogButtonBox::No));
}

TEST(DontShowAgain, DialogReportsTheButtonAndEscape)
{
    const auto buttons = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel;
    {
        VDontShowAgainDialog dialog(nullptr, "Save", "Save?", buttons, QDialogButtonBox::Cancel);
        dialog.findChild<QCheckBox*>()->setChecked(true);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No)->click();
        EXPECT_EQ(dialog.answer(), QDialogButtonBox::No);
        EXPECT_TRUE(dialog.dontShowAgain());
        // Even a click on No ends the dialog as Accepted, so callers must read answer() to learn
        // the choice, not result().
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        VDontShowAgainDialog dialog(nullptr, "Save", "Save?", buttons, QDialogButtonBox::Cancel);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.answer(), QDialogButtonBox::Cancel);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Return presses the default button, so a stray key press ends in Rejected and not in a confirmed
// deletion.
TEST(DeleteItems, NoIsTheDefault)
{
    VDeleteItemsDialog dialog(nullptr, {"Chrome", "Glass"}, "Are you sure you want to delete?");
    auto* box = dialog.findChild<QDialogButtonBox*>();
    EXPECT_TRUE(box->button(QDialogButtonBox::No)->isDefault());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The dial is 100 x 100 with its centre at (50, 50), and y grows downwards, so (90, 50), (50, 90)
// and (10, 50) are three, six and nine o'clock. Each move adds 90 degrees to the start value, or
// subtracts it when backward. From 300 the drag gives 480, which wrapping brings back to 480 - 360
// = 120.
TEST(Dial, DragsSweepTheAngleAndSetValueIsSilent)
{
    struct Case {
        const char* what;
        bool wrap, backward;
        double start;
        double expected;
    };
    // A quarter turn clockwise from three o'clock to six o'clock, then on to nine o'clock.
    const Case cases[] = {
        {"forward", false, false, 0, 180},
        {"backward", false, true, 0, -180},
        {"many turns", false, false, 300, 480},
        {"wrapped", true, false, 300, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VDialWidget dial(c.wrap);
        dial.resize(100, 100);
        dial.setBackward(c.backward);
        QSignalSpy changed(&dial, &VDialWidget::valueChanged);
        dial.setValue(c.start);
        EXPECT_EQ(changed.count(), 0);
        QTest::mousePress(&dial, Qt::LeftButton, {}, QPoint(90, 50));
        QTest::mouseMove(&dial, QPoint(50, 90));
        QTest::mouseMove(&dial, QPoint(10, 50));
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, QPoint(10, 50));
        EXPECT_NEAR(dial.value(), c.expected, 1e-9);
        // One signal per move: press and release change no angle and must not add to the count.
        EXPECT_EQ(changed.count(), 2);
    }
}

TEST(Dial, ShownAngle)
{
    VDialWidget dial(false);
    dial.setValue(-90);
    EXPECT_EQ(dial.shownAngle(), -90); // a rotation shows its sign
    dial.setShowAbsolute(true);
    EXPECT_EQ(dial.shownAngle(), 90); // a turntable shows the magnitude
}

// The value moves by the drag distance times the ratio. From 100, dragging 30 to the right gives
// 100 + 60 = 160. From 10, dragging 20 to the left gives -30, which wraps to -30 + 720 = 690. From
// 700, 30 to the right gives 760, held to 720 without wrapping.
TEST(ThumbWheel, DragTurnsByTheRatioAndWraps)
{
    struct Case {
        const char* what;
        bool wraps, limited;
        int start, dragTo;
        int expected;
    };
    // The wheel is 180 wide; drags start at x = 100 with a ratio of 2.
    const Case cases[] = {
        {"turn right", true, false, 100, 130, 160},
        {"turn left past the start", true, false, 10, 80, 690},
        {"past the end wraps", true, false, 700, 120, 20},
        {"clamped without wrapping", false, false, 700, 130, 720},
        {"unlimited drag goes on outside", true, false, 0, 300, 400},
        {"limited drag stops at the edge", true, true, 0, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QtThumbWheel wheel(0, 720, 10, c.start, Qt::Horizontal);
        wheel.setWrapsAround(c.wraps);
        // This decides what a move outside the 180-pixel wheel does. Dragging to x = 300 turns the
        // wheel by 200 * 2 = 400 when unlimited, but leaves it at its start value when limited.
        wheel.setLimitedDrag(c.limited);
        wheel.setTransmissionRatio(2.0);
        wheel.resize(180, 16);
        QSignalSpy pressed(&wheel, &QtThumbWheel::sliderPressed),
            released(&wheel, &QtThumbWheel::sliderReleased);
        QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(100, 8));
        QTest::mouseMove(&wheel, QPoint(c.dragTo, 8));
        QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(c.dragTo, 8));
        EXPECT_EQ(wheel.value(), c.expected);
        EXPECT_EQ(pressed.count(), 1);
        // The release has to be reported even when the button comes up outside the wheel, or a
        // listener would believe the drag is still going on.
        EXPECT_EQ(released.count(), 1);
    }
}

// Unlike the dial above, the wheel also announces values set from code, so a slot that sets the
// wheel in turn must expect this signal.
TEST(ThumbWheel, SetValueRunsTheChangeHandler)
{
    QtThumbWheel wheel(0, 720, 1, 0, Qt::Horizontal);
    QSignalSpy changed(&wheel, &QtThumbWheel::valueChanged);
    wheel.setValue(90);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 90);
}

TEST(Labels, ClicksAndFlipState)
{
    VFlipLabel flip("Texture");
    EXPECT_FALSE(flip.isOpen());
    const QString closedText = flip.text();
    flip.setOpen(true);
    // The open state shows in the text ahead of the title: the text changes but still ends with
    // the title.
    EXPECT_NE(flip.text(), closedText);
    EXPECT_TRUE(flip.text().endsWith("Texture"));
    QSignalSpy flipped(&flip, &VFlipLabel::clicked);
    flip.resize(100, 20);
    QTest::mouseClick(&flip, Qt::LeftButton);
    // A right click must not count, which is why one signal is expected after two clicks.
    QTest::mouseClick(&flip, Qt::RightButton);
    EXPECT_EQ(flipped.count(), 1);

    VLabel preview("backplate");
    preview.resize(100, 20);
    QSignalSpy clicked(&preview, &VLabel::click);
    QTest::mouseClick(&preview, Qt::LeftButton);
    // A click needs the release inside the label as well. Here it comes up at x = 500 on a label
    // 100 wide, so the count stays at one.
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(500, 5)); // released outside
    EXPECT_EQ(clicked.count(), 1);
}
