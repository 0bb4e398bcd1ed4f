// The timeline settings dialog: a frame rate reaches the renderer, the render-output record and
// the timeline (and its playback interval) only when it is from 1 to 120, rates above 60 after a
// question; the preview limits go to the configuration in either mode; the unit to the timeline;
// Cancel stores nothing.
#include "TimelineWindowFixture.h"

#include "VTimelineSettings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <utility>

namespace
{

using TimelineSettings = TimelineWindowTest;

// Fills a VTimelineSettings dialog through its widgets, ends it with a click on OK or Cancel, and
// then compares what arrived in four places: the writes recorded by the renderer, the render
// output, the timeline and the configuration. Prompts are answered from a script, and their log is
// compared as whole strings, so this text must match the dialog's question to the letter. The
// cases of a loop share one fixture, so the loops that check the log and the writes clear both
// before each dialog. A rate stored by one case also stays in the timeline for the next.
const QString kHighRateQuestion = QStringLiteral(
    "question: FPS: You have chosen a FPS higher than 60.\nAre you sure you want to continue?");

void clickButton(VTimelineSettings& dialog, QDialogButtonBox::StandardButton which)
{
    // QDialogButtonBox::button() returns null for a standard button the box does not hold, so
    // which must be one that the dialog offers.
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

TEST_F(TimelineSettings, ARateFromOneTo120ReachesRendererRecordAndTimeline)
{
    struct Case {
        const char* typed;
        // The answer to the question above 60; NoButton where none is asked.
        VPromptService::Button answer;
        // Compared as a double in the timeline but as a float in the renderer's write and in the
        // render output.
        double fps;
        // 1000 / fps, truncated.
        int intervalMs;
    };
    // The limits themselves are covered: 1 and 120 are taken, and 60 still passes without a
    // question. The interval is cut, not rounded: 1000 / 60 is 16.67 and gives 16, 1000 / 29.97 is
    // 33.37 and gives 33. Spaces around the number do no harm.
    const Case cases[] = {
        {"60", VPromptService::NoButton, 60.0, 16},   {"29.97", VPromptService::NoButton, 29.97, 33},
        {" 12 ", VPromptService::NoButton, 12.0, 83}, {"1", VPromptService::NoButton, 1.0, 1000},
        {"75", VPromptService::Yes, 75.0, 13},        {"120", VPromptService::Yes, 120.0, 8}};
    for (const Case& c : cases) {
        answers.log.clear();
        // An answer is set only where the question is due; for the other rates the empty log below
        // shows that no prompt came up.
        if (c.answer != VPromptService::NoButton)
            answers.answers = {c.answer};
        renderer()->writes.clear();
        VTimelineSettings dialog(context);
        dialog.show();
        // setEditText() replaces the text without key events, so completion plays no part here;
        // the test with typed keys covers that.
        dialog.fpsBox()->setEditText(QLatin1String(c.typed));
        clickButton(dialog, QDialogButtonBox::Ok);

        EXPECT_EQ(dialog.result(), 1) << c.typed;
        EXPECT_FALSE(dialog.isVisible()) << c.typed;
        EXPECT_EQ(answers.log,
                  c.answer == VPromptService::NoButton ? QStringList() : QStringList{kHighRateQuestion})
            << c.typed;
        // Exactly one write, whose mask holds just the frame rate bit. This has to be an ASSERT,
        // because front() on an empty container is undefined.
        ASSERT_EQ(renderer()->writes.size(), 1u) << c.typed;
        EXPECT_EQ(renderer()->writes.front().mask, uint32_t(RTSET_FRAME_RATE)) << c.typed;
        EXPECT_FLOAT_EQ(renderer()->writes.front().value.frames_per_second, float(c.fps)) << c.typed;
        EXPECT_FLOAT_EQ(render.renderOutput()->fps, float(c.fps)) << c.typed;
        EXPECT_DOUBLE_EQ(timeline.fps(), c.fps) << c.typed;
        EXPECT_EQ(timeline.playbackTimer()->interval(), c.intervalMs) << c.typed;
    }
}

TEST_F(TimelineSettings, ARateWithDecimalsShowsAgainAsTyped)
{
    VTimelineSettings first(context);
    first.fpsBox()->setEditText(QStringLiteral("29.97"));
    // The dialog is never shown: click() works on any enabled button, visible or not.
    clickButton(first, QDialogButtonBox::Ok);
    VTimelineSettings second(context);
    EXPECT_EQ(second.fpsBox()->currentText(), QStringLiteral("29.97"));
    const QStringList items = {"12", "15", "24", "25", "30", "60"};
    QStringList shown;
    for (int i = 0; i < second.fpsBox()->count(); ++i)
        shown << second.fpsBox()->itemText(i);
    // The typed rate appears as the edit text only; it does not become a new entry in the list.
    EXPECT_EQ(shown, items);
}

// Typed keys are taken as typed: a "6" or "2" is not completed to the listed 60 or 24 when the
// field is left with Tab.
TEST_F(TimelineSettings, ATypedRateIsNotCompletedToAListedOne)
{
    // std::pair turns each literal into a const char*, so the three pairs have one type although
    // the texts differ in length. 12.5 starts like the listed 12 and goes on past it.
    for (const auto& [typed, fps] : {std::pair{"6", 6.0}, std::pair{"2", 2.0}, std::pair{"12.5", 12.5}}) {
        VTimelineSettings dialog(context);
        dialog.show();
        QLineEdit* edit = dialog.fpsBox()->lineEdit();
        ASSERT_NE(edit, nullptr);
        // Completion follows the keys of a field with the focus only.
        dialog.activateWindow();
        // A widget gets the keyboard focus only in an active window, and activation may take a few
        // turns of the event loop.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        // With the whole text selected, the first key replaces the rate shown; otherwise the
        // digits would be inserted into it.
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(typed));
        QTest::keyClick(edit, Qt::Key_Tab);
        clickButton(dialog, QDialogButtonBox::Ok);
        EXPECT_DOUBLE_EQ(timeline.fps(), fps) << typed;
    }
}

TEST_F(TimelineSettings, ARefusedRateKeepsTheDialogOpenAndTheOldRateEverywhere)
{
    const QString outOfRange =
        QStringLiteral("warning: FPS: Please enter a frame rate from 1 to 120 frames per second.");
    struct Case {
        const char* typed;
        VPromptService::Button answer;
        QString said;
    };
    // The empty text and "fast" are no numbers and get the same warning as a number out of range;
    // 0.5 and 121 lie just outside the two limits. 75 is within the range and is refused only by
    // the answer No.
    const Case cases[] = {
        {"", VPromptService::NoButton, outOfRange},    {"0", VPromptService::NoButton, outOfRange},
        {"0.5", VPromptService::NoButton, outOfRange}, {"-30", VPromptService::NoButton, outOfRange},
        {"121", VPromptService::NoButton, outOfRange}, {"fast", VPromptService::NoButton, outOfRange},
        {"75", VPromptService::No, kHighRateQuestion}};
    const float outputFps = render.renderOutput()->fps;
    // This value differs from the 7.5 entered below, as the unit index 1 differs from the
    // timeline's 0, so a partial store would show.
    configuration.maxPreviewTime = 2.5f;
    for (const Case& c : cases) {
        answers.log.clear();
        if (c.answer != VPromptService::NoButton)
            answers.answers = {c.answer};
        renderer()->writes.clear();
        VTimelineSettings dialog(context);
        dialog.show();
        dialog.fpsBox()->setEditText(QLatin1String(c.typed));
        dialog.secondsBox()->setValue(7.5);
        dialog.unitBox()->setCurrentIndex(1);
        clickButton(dialog, QDialogButtonBox::Ok);

        EXPECT_TRUE(dialog.isVisible()) << "'" << c.typed << "' leaves the dialog open";
        EXPECT_EQ(answers.log, QStringList{c.said}) << c.typed;
        EXPECT_TRUE(renderer()->writes.empty()) << c.typed;
        EXPECT_FLOAT_EQ(render.renderOutput()->fps, outputFps) << c.typed;
        // No case is accepted, so the starting rate of 30 holds through the whole loop, and with
        // it the interval of 1000 / 30, cut to 33.
        EXPECT_DOUBLE_EQ(timeline.fps(), 30.0) << c.typed;
        EXPECT_EQ(timeline.playbackTimer()->interval(), 33) << c.typed;
        EXPECT_FLOAT_EQ(configuration.maxPreviewTime, 2.5f) << c.typed << ": nothing else is stored";
        EXPECT_EQ(timeline.unit(), 0) << c.typed;
    }
}

TEST_F(TimelineSettings, TheModeSwitchSwapsTheEnabledBoxAndBothValuesAreStored)
{
    // Mode 1 limits the preview by frames and enables the samples box; mode 0 limits it by seconds
    // and enables the seconds box.
    configuration.maxPreviewMode = 1;
    configuration.maxPreviewTime = 2.5f;
    configuration.maxPreviewFrames = 8;
    VTimelineSettings dialog(context);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.secondsBox()->value(), 2.5);
    EXPECT_EQ(dialog.samplesBox()->value(), 8);
    EXPECT_EQ(dialog.modeButtons()->checkedId(), 1);
    EXPECT_FALSE(dialog.secondsBox()->isEnabled());
    EXPECT_TRUE(dialog.samplesBox()->isEnabled());

    // Changed while the box is still enabled, so the checks below show that the new value outlives
    // the switch and is stored too.
    dialog.samplesBox()->setValue(12);
    // button() looks up by id, not by position, and the ids are the mode numbers.
    dialog.modeButtons()->button(0)->click();
    EXPECT_TRUE(dialog.secondsBox()->isEnabled());
    EXPECT_FALSE(dialog.samplesBox()->isEnabled());
    EXPECT_EQ(dialog.samplesBox()->value(), 12) << "the disabled box keeps its value";
    dialog.secondsBox()->setValue(4.5);
    clickButton(dialog, QDialogButtonBox::Ok);

    EXPECT_EQ(configuration.maxPreviewMode, 0);
    EXPECT_FLOAT_EQ(configuration.maxPreviewTime, 4.5f);
    EXPECT_EQ(configuration.maxPreviewFrames, 12);

    // Back to frames: a new dialog starts in mode 0, the other way round.
    VTimelineSettings again(context);
    EXPECT_EQ(again.modeButtons()->checkedId(), 0);
    EXPECT_TRUE(again.secondsBox()->isEnabled());
    EXPECT_FALSE(again.samplesBox()->isEnabled());
    again.modeButtons()->button(1)->click();
    clickButton(again, QDialogButtonBox::Ok);
    EXPECT_EQ(configuration.maxPreviewMode, 1);
}

TEST_F(TimelineSettings, CancelStoresNothing)
{
    // Every starting value differs from the one entered below: mode 1 against 0, 2.5 against 10
    // seconds, 8 against 32 frames, a rate of 30 against 24 and unit 0 against 1.
    configuration.maxPreviewMode = 1;
    configuration.maxPreviewTime = 2.5f;
    configuration.maxPreviewFrames = 8;
    const float outputFps = render.renderOutput()->fps;
    renderer()->writes.clear();
    VTimelineSettings dialog(context);
    dialog.show();
    dialog.fpsBox()->setEditText(QStringLiteral("24"));
    dialog.unitBox()->setCurrentIndex(1);
    dialog.modeButtons()->button(0)->click();
    dialog.secondsBox()->setValue(10.0);
    // The switch to mode 0 has disabled this box, but setValue() works on a disabled box as well.
    dialog.samplesBox()->setValue(32);
    clickButton(dialog, QDialogButtonBox::Cancel);

    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(answers.log.isEmpty());
    EXPECT_TRUE(renderer()->writes.empty());
    EXPECT_FLOAT_EQ(render.renderOutput()->fps, outputFps);
    EXPECT_DOUBLE_EQ(timeline.fps(), 30.0);
    EXPECT_EQ(timeline.unit(), 0);
    EXPECT_EQ(configuration.maxPreviewMode, 1);
    EXPECT_FLOAT_EQ(configuration.maxPreviewTime, 2.5f);
    EXPECT_EQ(configuration.maxPreviewFrames, 8);
}

} // namespace
