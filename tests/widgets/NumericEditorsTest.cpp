/*
 * Tests how help-text annotations become slider ranges and typed limits, and how the editors built
 * on them write back into shader parameter entries. A test makes entries, hands their addresses to
 * a widget, types through the number field and then reads the entry's raw value, usually with a
 * signal spy counting the notices. The roughness tests first install a services object that fixes
 * the gloss setting. The entries must outlive the widgets that point to them.
 */
#include "VContextServices.h"
#include "VDoubleSliderEdit.h"
#include "VFlipLabel.h"
#include "VIntegerSliderEdit.h"
#include "VLightIntensityWidget.h"
#include "VParameterHints.h"
#include "VRoughnessWidget.h"
#include "VScaleWidget.h"
#include "defs/tvk_gloss.h"
#include "base/tvk_types.h"
#include "tvkShader_edit_parm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Services answering a configuration with the gloss setting chosen by the test.
class GlossServices : public VContextServices
{
  public:
    // Registers itself for the widgets built afterwards. Tests declare it before the widget, so
    // reverse destruction order removes the widget while the services are still installed. The
    // destructor installs null and not the previous object, so two instances must not overlap.
    explicit GlossServices(bool gloss) : m_gloss(gloss) { VContextServices::install(this); }
    ~GlossServices() override { VContextServices::install(nullptr); }
    VCoreConfiguration configuration() const override
    {
        VCoreConfiguration values;
        values.useGlossInsteadOfRoughness = m_gloss;
        return values;
    }

  private:
    bool m_gloss;
};

tvkShader_edit_parm makeEntry(int type, const char* help = nullptr)
{
    tvkShader_edit_parm entry;
    entry.type = type;
    entry.help = help;
    return entry;
}

void setFloat(tvkShader_edit_parm& entry, float v)
{
    // The same value storage holds a float or an int depending on the entry's type, so the bytes
    // are copied and not cast.
    std::memcpy(entry.value, &v, sizeof v);
}
float getFloat(const tvkShader_edit_parm& entry)
{
    float v;
    std::memcpy(&v, entry.value, sizeof v);
    return v;
}
int getInt(const tvkShader_edit_parm& entry)
{
    int v;
    std::memcpy(&v, entry.value, sizeof v);
    return v;
}

// Types a value into a slider edit's number field and commits it.
void typeValue(QWidget* sliderEdit, const QString& text)
{
    auto* field = sliderEdit->findChild<QLineEdit*>();
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(field, nullptr);
    field->setText(text);
    // setText does not emit editingFinished, so the commit has to be signalled by hand.
    emit field->editingFinished();
}

TEST(ParameterHintsTest, AnnotationsAndDefaults)
{
    const VFloatHints spin = VFloatHints::parse("roughness -spin,0,1,0.01-\n");
    EXPECT_FLOAT_EQ(spin.sliderMin, 0.0f);
    EXPECT_FLOAT_EQ(spin.sliderMax, 1.0f);
    EXPECT_FLOAT_EQ(spin.step, 0.01f);
    // -spin shapes the slider alone. The typed limits stay at the ends of the float range.
    EXPECT_FLOAT_EQ(spin.lowest, -3.4028235e38f);

    const VFloatHints limits = VFloatHints::parse("-limits,0,1- the surface");
    // -limits alone leaves the slider at its default maximum of 5, although typed values stop at
    // 1.
    EXPECT_FLOAT_EQ(limits.sliderMax, 5.0f);
    EXPECT_FLOAT_EQ(limits.lowest, 0.0f);
    EXPECT_FLOAT_EQ(limits.highest, 1.0f);

    const VFloatHints none = VFloatHints::parse(nullptr);
    EXPECT_FLOAT_EQ(none.sliderMin, 0.0f);
    EXPECT_FLOAT_EQ(none.sliderMax, 5.0f);
    EXPECT_FLOAT_EQ(none.highest, 3.4028235e38f);

    // An annotation that breaks off applies the numbers it has: the minimum becomes 2 and the
    // maximum keeps its default 5.
    const VFloatHints cut = VFloatHints::parse("-spin,2");
    EXPECT_FLOAT_EQ(cut.sliderMin, 2.0f);
    EXPECT_FLOAT_EQ(cut.sliderMax, 5.0f);

    const VIntegerHints ints = VIntegerHints::parse("samples -spin,1,64,1- -limits,1,1024-");
    EXPECT_EQ(ints.sliderMin, 1);
    EXPECT_EQ(ints.sliderMax, 64);
    EXPECT_EQ(ints.lowest, 1);
    EXPECT_EQ(ints.highest, 1024);
    const VIntegerHints intDefaults = VIntegerHints::parse("");
    EXPECT_EQ(intDefaults.sliderMax, 256);
    // The default is the negated largest int, one above the smallest value an int can hold.
    EXPECT_EQ(intDefaults.lowest, -2147483647);
}

TEST(RoughnessWidgetTest, RoughnessModeUsesTheHintsAndWritesTheEntry)
{
    GlossServices services(false);
    tvkShader_edit_parm roughness = makeEntry(tvkFLOAT, "-spin,0,1,0.01- -limits,0,1-");
    setFloat(roughness, 0.3f);
    tvkShader_edit_parm flag = makeEntry(tvkBOOLEAN);
    VRoughnessWidget widget({{"Roughness", &roughness}, {"Use", &flag}}, false);
    EXPECT_FALSE(widget.glossMode());
    // The test never gives the flag a value; it reads 1 straight after construction.
    EXPECT_EQ(getInt(flag), 1);
    auto* slider = widget.mainEdit()->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);

    QSignalSpy spy(&widget, &VRoughnessWidget::valueUpdated);
    typeValue(widget.mainEdit(), "7"); // above the typed limit of 1
    // 7 is cut to the -limits maximum of 1 before it is stored, and the commit gives one notice.
    EXPECT_FLOAT_EQ(getFloat(roughness), 1.0f);
    EXPECT_EQ(spy.count(), 1);
}

TEST(RoughnessWidgetTest, NoHintKeepsAnUnlimitedValue)
{
    GlossServices services(false);
    tvkShader_edit_parm roughness = makeEntry(tvkFLOAT);
    VRoughnessWidget widget({{"Roughness", &roughness}}, false);
    typeValue(widget.mainEdit(), "42.5");
    // 42.5 is far above the default slider maximum of 5, which shows that the slider's range does
    // not clamp typed input.
    EXPECT_FLOAT_EQ(getFloat(roughness), 42.5f);
}

TEST(RoughnessWidgetTest, GlossModeTitlesAndConversion)
{
    GlossServices services(true);
    EXPECT_EQ(VRoughnessWidget::glossTitle("Metal Roughness").toStdString(), "Metal Gloss");
    EXPECT_EQ(VRoughnessWidget::glossTitle("Clear-coat Roughness").toStdString(), "Clear-coat Gloss");
    // A title outside the known ones loses its prefix and becomes plain Gloss.
    EXPECT_EQ(VRoughnessWidget::glossTitle("Sheen Roughness").toStdString(), "Gloss");

    tvkShader_edit_parm roughness = makeEntry(tvkFLOAT, "-spin,0,1,0.01-");
    setFloat(roughness, 0.25f);
    VRoughnessWidget widget({{"Metal Roughness", &roughness}}, false);
    ASSERT_TRUE(widget.glossMode());
    EXPECT_EQ(widget.title().toStdString(), "Metal Gloss");
    // Expected values come from the conversion functions, called with the same 1.5 in both
    // directions, so this test checks the wiring and not the formula.
    EXPECT_FLOAT_EQ(widget.gloss(), tvk_gloss_from_roughness(0.25f, 1.5f));

    QSignalSpy spy(&widget, &VRoughnessWidget::valueUpdated);
    typeValue(widget.mainEdit(), "80");
    // The field shows gloss but the entry keeps roughness, so the typed 80 is converted on its way
    // into the entry.
    EXPECT_FLOAT_EQ(getFloat(roughness), tvk_roughness_from_gloss(80.0f, 1.5f));
    EXPECT_EQ(spy.count(), 1);
    typeValue(widget.mainEdit(), "250"); // gloss is limited to 100
    EXPECT_FLOAT_EQ(widget.gloss(), 100.0f);

    // Always-roughness editors ignore the setting.
    VRoughnessWidget plain({{"Metal Roughness", &roughness}}, true);
    EXPECT_FALSE(plain.glossMode());
}

TEST(RoughnessWidgetTest, IntegerCompanionFlipsOpen)
{
    GlossServices services(false);
    tvkShader_edit_parm roughness = makeEntry(tvkFLOAT);
    tvkShader_edit_parm samples = makeEntry(tvkINT, "-spin,1,64,1- -limits,1,128-");
    VRoughnessWidget widget({{"Roughness", &roughness}, {"Samples", &samples}}, false);
    ASSERT_NE(widget.integerEdit(), nullptr);
    ASSERT_NE(widget.flipLabel(), nullptr);
    EXPECT_TRUE(widget.integerPart()->isHidden());
    widget.widgetFlip();
    EXPECT_FALSE(widget.integerPart()->isHidden());
    EXPECT_TRUE(widget.flipLabel()->isOpen());
    typeValue(widget.integerEdit(), "500");
    // 500 stops at the -limits maximum of 128, not at the slider's 64.
    EXPECT_EQ(getInt(samples), 128);
    widget.widgetFlip();
    EXPECT_TRUE(widget.integerPart()->isHidden());
    EXPECT_FALSE(widget.flipLabel()->isOpen());
}

#ifdef QT_NO_DEBUG
// Compiled only when QT_NO_DEBUG is defined, which by default also turns Q_ASSERT off. Without a
// float entry both widgets end up disabled and their main editor is null, so callers must check
// that pointer before use.
TEST(RoughnessWidgetTest, ListWithoutAFloatGivesADisabledWidget)
{
    GlossServices services(false);
    tvkShader_edit_parm samples = makeEntry(tvkINT);
    VRoughnessWidget widget({{"Samples", &samples}}, false);
    EXPECT_FALSE(widget.isEnabled());
    EXPECT_EQ(widget.mainEdit(), nullptr);

    VLightIntensityWidget light({{"Power", &samples}});
    EXPECT_FALSE(light.isEnabled());
    EXPECT_EQ(light.powerEdit(), nullptr);
}
#endif

TEST(LightIntensityWidgetTest, UnitChangeKeepsTheNumber)
{
    tvkShader_edit_parm power = makeEntry(tvkFLOAT, "-spin,0,1000,1-");
    setFloat(power, 60.0f);
    tvkShader_edit_parm lumen = makeEntry(tvkBOOLEAN);
    VLightIntensityWidget widget({{"Power", &power}, {"Lumen", &lumen}});
    EXPECT_EQ(widget.unitBox()->currentIndex(), 0);
    EXPECT_EQ(widget.unitBox()->itemText(1).toStdString(), "Lumen");

    QSignalSpy spy(&widget, &VLightIntensityWidget::valueUpdated);
    widget.unitBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test sends it after moving the index.
    emit widget.unitBox()->activated(1);
    EXPECT_EQ(getInt(lumen), 1);
    // Only the flag changes with the unit; 60 stays 60 and is not converted.
    EXPECT_FLOAT_EQ(getFloat(power), 60.0f);
    EXPECT_EQ(spy.count(), 1);

    typeValue(widget.powerEdit(), "75");
    EXPECT_FLOAT_EQ(getFloat(power), 75.0f);
    EXPECT_EQ(spy.count(), 2);

    VLightIntensityWidget again({{"Power", &power}, {"Lumen", &lumen}});
    // A second widget on the same entries starts from the stored flag, so the unit survives in the
    // entry and not in the widget.
    EXPECT_EQ(again.unitBox()->currentIndex(), 1);
}

TEST(ScaleWidgetTest, SignalCarriesTheRealY)
{
    VScaleWidget widget(100, 50);
    // The aspect is the second size over the first: 50 / 100.
    EXPECT_FLOAT_EQ(widget.aspect(), 0.5f);
    // scaleUpdated is overloaded, so the two-float form has to be picked explicitly.
    QSignalSpy spy(&widget, qOverload<float, float>(&VScaleWidget::scaleUpdated));
    typeValue(widget.uniformEdit(), "3");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(spy.at(0).at(0).toFloat(), 3.0f);
    EXPECT_FLOAT_EQ(spy.at(0).at(1).toFloat(), 1.5f); // 0.5 x normalised 3
}

TEST(ScaleWidgetTest, SetScaleChoosesTheEditors)
{
    VScaleWidget widget(100, 50);
    widget.setScale(2.0f, 1.0f, false, 0.5f, false);
    // The real y of 1 divided by the aspect 0.5 gives 2, equal to x, so the scale counts as
    // uniform with ratio 1.
    EXPECT_FLOAT_EQ(widget.normalisedY(), 2.0f);
    EXPECT_FALSE(widget.isNonUniform());
    EXPECT_FLOAT_EQ(widget.ratio(), 1.0f);

    widget.setScale(2.0f, 2.0f, false, 0.5f, false);
    // Now 2 / 0.5 gives 4 against an x of 2: the ratio is 2 and the scale is no longer uniform.
    EXPECT_FLOAT_EQ(widget.normalisedY(), 4.0f);
    EXPECT_TRUE(widget.isNonUniform());
    EXPECT_FLOAT_EQ(widget.ratio(), 2.0f);

    // The uniform editor keeps the captured ratio.
    widget.widgetClose();
    QSignalSpy spy(&widget, qOverload<float, float>(&VScaleWidget::scaleUpdated));
    typeValue(widget.uniformEdit(), "1");
    ASSERT_EQ(spy.count(), 1);
    // x becomes 1 and the ratio of 2 makes the normalised y 2; times the aspect 0.5, the signal
    // carries a real y of 1.
    EXPECT_FLOAT_EQ(widget.normalisedY(), 2.0f);
    EXPECT_FLOAT_EQ(spy.at(0).at(1).toFloat(), 1.0f);
}

} // namespace
