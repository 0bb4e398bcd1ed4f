// The bound controls' contract: a user change writes the caller's value first and then
// signals; programmatic updates never signal; typed values are clamped to the typed
// range, which may reach beyond the slider.
#include "VCheckBox.h"
#include "VDoubleEdit.h"
#include "VDoubleSlider.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerEdit.h"
#include "VIntegerSlider.h"
#include "VIntegerSliderEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

namespace
{

// The gesture a row performs on the widget. It decides which of typed and position the row has to
// fill in; the other is left as nullptr or 0 and not read.
enum class Action { Type, Drag, KeyRight };

// One row covers both widget kinds, so integer rows hold their limits and start value as floating
// point and the harness casts them to int. Those numbers must therefore fit an int; floatMax as
// typedMax works only in a double row. The suffix is likewise applied to double rows alone.
struct SliderEditCase {
    const char* what;
    bool integer;
    double sliderMin, sliderMax;
    float typedMin, typedMax;
    float start;
    const char* suffix;
    Action action;
    const char* typed; // Action::Type
    int position;      // Action::Drag: the slider position dragged to
    float expected;
    int valueUpdated, editUpdated, sliderReleased; // -1: at least one
    int sliderAt;                                  // -1: not checked; -2: the slider's maximum
    const char* shownText;                         // nullptr: not checked
};

// Holds either slider edit behind one interface so the table covers both.
struct Harness {
    // The widget keeps the address of f or i, so both are declared before it and are destroyed
    // after it. A harness must stay where it was built, since a moved one would leave the widget
    // writing to the old object.
    float f = 0;
    int i = 0;
    std::unique_ptr<QWidget> widget;
    std::unique_ptr<QSignalSpy> updated, edited, released;

    explicit Harness(const SliderEditCase& c)
    {
        // The start value goes into the bound variable before the widget is given its address. The
        // spies are attached after construction, so whatever the constructor emits is not counted.
        if (c.integer) {
            i = int(c.start);
            auto* w = new VIntegerSliderEdit("Count", int(c.sliderMin), int(c.sliderMax), &i, int(c.typedMin),
                                             int(c.typedMax));
            watch(w, &VIntegerSliderEdit::valueUpdated, &VIntegerSliderEdit::editUpdated,
                  &VIntegerSliderEdit::sliderReleased);
            widget.reset(w);
        } else {
            f = c.start;
            auto* w = new VDoubleSliderEdit("Distance", c.sliderMin, c.sliderMax, &f, c.typedMin, c.typedMax);
            w->setSuffix(c.suffix);
            watch(w, &VDoubleSliderEdit::valueUpdated, &VDoubleSliderEdit::editUpdated,
                  &VDoubleSliderEdit::sliderReleased);
            widget.reset(w);
        }
    }
    // One type S serves all three signals, so this compiles only while they share the same class
    // and signature.
    template <class W, class S> void watch(W* w, S u, S e, S r)
    {
        updated = std::make_unique<QSignalSpy>(w, u);
        edited = std::make_unique<QSignalSpy>(w, e);
        released = std::make_unique<QSignalSpy>(w, r);
    }
    // findChild searches by type and gives the first match, or null if there is none; the widget
    // keeps ownership of the result.
    QSlider* slider() const { return widget->findChild<QSlider*>(); }
    QLineEdit* edit() const { return widget->findChild<QLineEdit*>(); }
};

// A negative expectation asks for at least one signal, for drags where the exact number of value
// changes is not fixed by the contract. The trace puts the signal's name into a failure message.
void expectCount(const QSignalSpy& spy, int expected, const char* name)
{
    SCOPED_TRACE(name);
    if (expected < 0)
        EXPECT_GE(spy.count(), 1);
    else
        EXPECT_EQ(spy.count(), expected);
}

} // namespace

TEST(BoundControls, SliderEditsWriteThenSignal)
{
    const float floatMax = 3.4028235e38f;
    // Double sliders have 1000 steps over their range, so 75 in 0..100 sits at 750. In the "slider
    // below typed minimum" row, the slider's left end means 5, but the typed range starts at 25
    // and 25 is what gets written. Refused or equal text signals nothing, yet the field is
    // rewritten, so "2" becomes "2.000".
    const SliderEditCase cases[] = {
        {"typed beyond slider", false, 0.00001, 100, 0.00001f, floatMax, 1, "", Action::Type, "1000", 0, 1000,
         1, 1, 0, -2, nullptr},
        {"typed beyond typed range", false, -89.99, 89.99, -89.99f, 89.99f, 0, "", Action::Type, "90", 0,
         89.99f, 1, 1, 0, -2, nullptr},
        {"not a number", false, 0, 5, 0, 1000, 2, "", Action::Type, "abc", 0, 2, 0, 0, 0, -1, "2.000"},
        {"equal value", false, 0, 5, 0, 5, 2, "", Action::Type, "2", 0, 2, 0, 0, 0, -1, "2.000"},
        {"suffix", false, 0, 100, 0, 100, 50, "%", Action::Type, "75%", 0, 75, 1, 1, 0, 750, "75.000%"},
        {"slider below typed minimum", false, 5, 360, 25, 360, 360, "", Action::Drag, nullptr, 0, 25, -1, 0,
         1, -1, nullptr},
        {"integer typed beyond slider", true, 1, 10, 1, 1000, 1, "", Action::Type, "500", 0, 500, 1, 1, 0, 10,
         "500"},
        {"integer drag and release", true, 1, 10, 1, 1000, 1, "", Action::Drag, nullptr, 5, 5, -1, 0, 1, 5,
         "5"},
        {"integer keyboard step", true, 1, 10, 1, 1000, 1, "", Action::KeyRight, nullptr, 0, 2, 1, 0, 1, 2,
         "2"},
        {"integer slider below typed minimum", true, 0, 10, 3, 10, 8, "", Action::Drag, nullptr, 1, 3, -1, 0,
         1, -1, nullptr},
    };
    for (const SliderEditCase& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(c);
        switch (c.action) {
        case Action::Type:
            h.edit()->setText(c.typed);
            // setText alone does not finish an edit in Qt; the Return key does, and that commits
            // the text.
            QTest::keyClick(h.edit(), Qt::Key_Return);
            break;
        case Action::Drag:
            h.slider()->setSliderDown(true);
            // Position 0 in a row stands for the slider's minimum. The handle first goes one step
            // past the target, so the second call is a real move even if the slider already stood
            // there: for position 5 it goes to 6, then 5.
            h.slider()->setSliderPosition(c.position == 0 ? h.slider()->minimum() + 1 : c.position + 1);
            h.slider()->setSliderPosition(c.position == 0 ? h.slider()->minimum() : c.position);
            // Letting the handle go is what makes Qt emit sliderReleased, which drag rows expect
            // exactly once.
            h.slider()->setSliderDown(false);
            break;
        case Action::KeyRight:
            QTest::keyClick(h.slider(), Qt::Key_Right);
            break;
        }
        if (c.integer) {
            EXPECT_EQ(h.i, int(c.expected));
        } else {
            EXPECT_FLOAT_EQ(h.f, c.expected);
        }
        expectCount(*h.updated, c.valueUpdated, "valueUpdated");
        expectCount(*h.edited, c.editUpdated, "editUpdated");
        expectCount(*h.released, c.sliderReleased, "sliderReleased");
        if (c.sliderAt == -2) {
            EXPECT_EQ(h.slider()->value(), h.slider()->maximum());
        } else if (c.sliderAt >= 0) {
            EXPECT_EQ(h.slider()->value(), c.sliderAt);
        }
        if (c.shownText) {
            EXPECT_EQ(h.edit()->text(), c.shownText);
        }
    }
}

TEST(BoundControls, SignalReceiversSeeTheNewValue)
{
    float value = 1;
    VDoubleSliderEdit edit("Gamma", 0, 5, &value, 0, 5);
    // The lambda runs inside the emission, so it records what the variable holds at that moment.
    // The start of -1 lies outside 0..5 and shows a signal that never came.
    float seen = -1;
    QObject::connect(&edit, &VDoubleSliderEdit::valueUpdated, [&] { seen = value; });
    auto* line = edit.findChild<QLineEdit*>();
    line->setText("3.5");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_FLOAT_EQ(seen, 3.5f);
}

TEST(BoundControls, ProgrammaticUpdatesNeverSignal)
{
    float value = 2;
    VDoubleSliderEdit edit("Distance", 0, 5, &value, 0, 10);
    // With this off the field drops trailing zeros, hence "3" and "7.5" below where the table
    // expects "2.000".
    edit.setDecimalsIsAbsolute(false);
    QSignalSpy updated(&edit, &VDoubleSliderEdit::valueUpdated),
        edited(&edit, &VDoubleSliderEdit::editUpdated), released(&edit, &VDoubleSliderEdit::sliderReleased);
    auto* line = edit.findChild<QLineEdit*>();
    auto* slider = edit.findChild<QSlider*>();

    value = 3;
    edit.updateValue();
    EXPECT_EQ(line->text(), "3");
    // Passing a value also stores it in the bound variable. 4 of 0..5 is 0.8 of the range, so the
    // slider stands at 800.
    edit.updateValue(4);
    EXPECT_FLOAT_EQ(value, 4);
    EXPECT_EQ(line->text(), "4");
    EXPECT_EQ(slider->value(), 800);
    edit.updateValue(7.5f); // beyond the slider: pinned, the field shows the exact value
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(line->text(), "7.5");
    EXPECT_EQ(updated.count() + edited.count() + released.count(), 0);

    // A rounded text committed again (Enter, then focus leaving) must not change the value.
    edit.setDecimals(1);
    // With one fixed decimal the field can't show 2.04 exactly. Reading the rounded text back
    // would lose the 0.04, so an unchanged text must not be committed as a new value.
    edit.setDecimalsIsAbsolute(true);
    edit.updateValue(2.04f);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_FLOAT_EQ(value, 2.04f);
    EXPECT_EQ(updated.count(), 0);
}

TEST(BoundControls, AutoExtendedSliderFollowsATypedValue)
{
    float value = 1;
    VDoubleSliderEdit edit("Distance", 0, 100, &value, 0, 100000);
    edit.autoExtendRange = true;
    edit.autoShrinkRange = true;
    auto* slider = edit.findChild<QSlider*>();
    edit.updateValue(400);
    EXPECT_EQ(slider->value(), 800); // range widened to 0..500
    edit.updateValue(50);
    EXPECT_EQ(slider->value(), 500); // back to 0..100

    float scale = 1;
    VDoubleSliderEdit uniform("Scale", 0.01, 10, &scale, 1e-8f, 10000);
    // The scale is switched before updateValue places the slider: 0.1 is one decade above 0.01,
    // and the range to 10 spans three.
    uniform.logScale = true;
    uniform.updateValue(0.1f);
    EXPECT_EQ(uniform.findChild<QSlider*>()->value(), 333); // a third of the way in three decades
}

TEST(BoundControls, IntegerEditClampsAndRefuses)
{
    struct Case {
        const char* typed;
        int expected;
        int signalCount;
    };
    // Every round starts from 100. A number too long for an int is still clamped to the upper
    // limit, while empty text is refused and 100 comes back. Typing the current value is accepted
    // without a signal.
    const Case cases[] = {{"3", 16, 1},   {"2000000", 1000000, 1}, {"99999999999999999999999", 1000000, 1},
                          {"-5", 16, 1},  {"100", 100, 0},         {"", 100, 0},
                          {"500", 500, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        int value = 100;
        VIntegerEdit edit(nullptr, 16, 1000000, &value);
        QSignalSpy updated(&edit, &VIntegerEdit::valueUpdated);
        edit.setText(c.typed);
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(updated.count(), c.signalCount);
        EXPECT_EQ(edit.text(), QString::number(c.expected));
    }
}

TEST(BoundControls, DoubleEditClampsAndRefreshes)
{
    float rotation = 10;
    VDoubleEdit edit(nullptr, 0, 360, &rotation);
    QSignalSpy updated(&edit, &VDoubleEdit::valueUpdated);
    edit.setText("400");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FLOAT_EQ(rotation, 360);
    EXPECT_EQ(edit.text(), "360.00");
    // Text that is no number leaves the 360 in place and adds no signal; the final count of 1
    // belongs to the "400" alone.
    edit.setText("x");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FLOAT_EQ(rotation, 360);
    rotation = 45;
    edit.updateValue();
    EXPECT_EQ(edit.text(), "45.00");
    EXPECT_EQ(updated.count(), 1);
}

TEST(BoundControls, CheckBoxWritesOnClickOnly)
{
    bool value = false;
    VCheckBox box("Shadows", &value);
    QSignalSpy updated(&box, &VCheckBox::valueUpdated);
    bool seen = false;
    QObject::connect(&box, &VCheckBox::valueUpdated, [&] { seen = value; });
    box.click();
    EXPECT_TRUE(value);
    EXPECT_TRUE(seen);
    EXPECT_EQ(updated.count(), 1);

    // The variable is changed behind the box's back, and updateValue brings the check mark in line
    // without a further signal.
    value = false;
    box.updateValue();
    EXPECT_FALSE(box.isChecked());
    value = true;
    box.updateValue();
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(updated.count(), 1);
}

TEST(BoundControls, IntegerSliderKeepsThePointer)
{
    int size = 64;
    VIntegerSlider slider(nullptr, 16, 128, &size);
    // The step of 16 drives both calls below: 64 to 80 and back to 64.
    slider.setSingleStep(16);
    QSignalSpy changed(&slider, &VIntegerSlider::valueChanged);
    slider.singleStepIncrease();
    EXPECT_EQ(size, 80);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 80);
    slider.singleStepDecrease();
    EXPECT_EQ(size, 64);

    slider.setValue(16);
    // The new minimum lies above the current 16, so the slider moves to 32 and the bound variable
    // has to follow.
    slider.setRange(32, 128);
    EXPECT_EQ(size, 32);

    size = 96;
    // Clearing drops the changes counted so far, so the zero below speaks for updateValue alone.
    changed.clear();
    slider.updateValue();
    EXPECT_EQ(slider.value(), 96);
    EXPECT_EQ(changed.count(), 0);
    size = 500; // beyond the range: clamped and written back
    slider.updateValue();
    EXPECT_EQ(size, 128);
}

TEST(BoundControls, DoubleSliderRangeAndRefreshAreSilent)
{
    float zoom = 0.5f;
    VDoubleSlider slider(nullptr, 0, 1, &zoom);
    QSignalSpy updated(&slider, &VDoubleSlider::valueUpdated);
    // The qualified call reads Qt's integer position, not the bound value: 0.5 of 0..1 is step
    // 500.
    EXPECT_EQ(slider.QSlider::value(), 500);

    slider.setRange(0.8, 2);
    EXPECT_FLOAT_EQ(zoom, 0.8f);
    // 1.4 is the middle of 0.8..2, (1.4 - 0.8) / 1.2 = 0.5, so the position is 500 again although
    // the value differs.
    zoom = 1.4f;
    slider.updateValue();
    EXPECT_EQ(slider.QSlider::value(), 500);
    EXPECT_EQ(updated.count(), 0);

    slider.setSliderPosition(1000); // as a drag does
    EXPECT_FLOAT_EQ(zoom, 2.0f);
    EXPECT_EQ(updated.count(), 1);
}
