/*
 * Checks that the time editor rounds seconds to whole milliseconds, shows them as minutes, seconds
 * and milliseconds, and signals only the changes it should.
 */
#include "VTimeEdit.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

TEST(TimeEditTest, ShowsMinutesSecondsAndRoundedMilliseconds)
{
    VTimeEdit edit(VTime(61.2345f));
    EXPECT_EQ(edit.text().toStdString(), "01.01.235");
    EXPECT_EQ(edit.currentSection(), QDateTimeEdit::SecondSection);
    EXPECT_EQ(edit.maximumWidth(), 120);
    // 61.2345 s is 1 minute, 1 second and about 234.5 ms, shown as 235. Reading back gives the
    // rounded time, not the one passed in.
    EXPECT_FLOAT_EQ(edit.seconds().seconds(), 61.235f);
}

TEST(TimeEditTest, HalvesRoundAwayFromZero)
{
    // Binary fractions: the half millisecond is exact in the float.
    EXPECT_EQ(VTimeEdit::millisecondsOf(VTime(0.0625f)), 63);
    // -62.5 ms goes to -63, mirroring the positive case.
    EXPECT_EQ(VTimeEdit::millisecondsOf(VTime(-0.0625f)), -63);
    EXPECT_EQ(VTimeEdit::millisecondsOf(VTime(1.0078125f)), 1008); // 1007.8125 ms
    EXPECT_EQ(VTimeEdit::millisecondsOf(VTime(0.0f)), 0);
}

TEST(TimeEditTest, OnlyNotifiedAndUserChangesEmit)
{
    VTimeEdit edit(VTime(1.0f));
    QSignalSpy spy(&edit, &VTimeEdit::timeChanged);
    edit.setSeconds(VTime(2.5f), false);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FLOAT_EQ(edit.seconds().seconds(), 2.5f);

    edit.setSeconds(VTime(3.25f), true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(spy.at(0).at(0).value<VTime>().seconds(), 3.25f);

    // A user step of the seconds section.
    edit.setCurrentSection(QDateTimeEdit::SecondSection);
    // stepBy takes the path of a user's step and notifies without being asked: 3.25 s plus one
    // second.
    edit.stepBy(1);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FLOAT_EQ(spy.at(1).at(0).value<VTime>().seconds(), 4.25f);
}

} // namespace
