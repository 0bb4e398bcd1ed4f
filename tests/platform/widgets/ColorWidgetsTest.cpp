/*
 * Exercises the colour swatch, the colour tweaker, the channel slider and the colour dialog
 * through their public calls, without a real drag or a user. Helpers build the raw input: a
 * streamed drop payload for the swatch and shader entries for the tweaker. User actions are stood
 * in for by applyUserColor, applyDroppedColor and the slider's spin box, while signal spies or a
 * shared list record what reaches listeners. Spies are connected before the action they count, so
 * each expected count covers what was emitted since then.
 */
#include "VColor.h"
#include "VColorDialog.h"
#include "VColorSliderEdit.h"
#include "VColorWidget.h"
#include "VCorvexColorTweaker.h"
#include "tvkShader_edit_parm.h"
#include "base/tvk_types.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QSpinBox>

#include <cstring>

namespace
{

// Streams the colour and then, if name is not null, the name, so a null name gives a record that
// ends right after the colour. The stream version is pinned because QDataStream's encoding depends
// on it, and bytes written under another version might not read back the same.
QByteArray colorPayload(const VColor& color, const QString* name)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << color;
    if (name)
        out << *name;
    return bytes;
}

// The three floats are copied as raw bytes into the value field, and rgbOf() reads them back the
// same way, so both must agree on the order red, green, blue from the start of that field.
tvkShader_edit_parm colourEntry(const char* name, float r, float g, float b)
{
    tvkShader_edit_parm entry;
    std::strncpy(entry.name, name, 30);
    entry.type = tvkCOLOR;
    const float rgb[3] = {r, g, b};
    std::memcpy(entry.value, rgb, sizeof rgb);
    return entry;
}

std::array<float, 3> rgbOf(const tvkShader_edit_parm& entry)
{
    std::array<float, 3> rgb{};
    std::memcpy(rgb.data(), entry.value, sizeof(float) * 3);
    return rgb;
}

} // namespace

// Both overloads append to one list, because separate spies would give the counts but not which
// form came first. The colour-only form has to arrive before the one with the name, and setColor()
// has to leave the list empty.
TEST(ColorWidget, UserColourEmitsBothFormsInOrderAndSetColorIsSilent)
{
    VColorWidget swatch(QSize(64, 24), Qt::white);
    EXPECT_EQ(swatch.size(), QSize(64, 24));
    QStringList order;
    QObject::connect(&swatch, qOverload<const QColor&>(&VColorWidget::colorUpdated),
                     [&](const QColor& c) { order << "one:" + c.name(); });
    QObject::connect(&swatch, qOverload<const QColor&, const QString&>(&VColorWidget::colorUpdated),
                     [&](const QColor& c, const QString& name) { order << "two:" + c.name() + ":" + name; });

    swatch.setColor(Qt::red);
    EXPECT_TRUE(order.isEmpty());
    swatch.applyUserColor(QColor(0, 0, 255), "Ocean");
    EXPECT_EQ(order, QStringList({"one:#0000ff", "two:#0000ff:Ocean"}));
    EXPECT_EQ(swatch.color(), QColor(0, 0, 255));
}

// A colour library holds float colours, HDR ones above 1 among them: a drop hands them on
// unrounded, while the swatch shows what a screen can.
TEST(ColorWidget, DroppedColoursKeepFloatPrecisionAndValuesAboveOne)
{
    const QString name = "Sun";
    // Green is no multiple of 1/255 and red is above 1, so a detour through an 8-bit QColor would
    // change both and fail the exact comparisons below.
    const VColor hdr(2.5f, 0.123456f, 1.0f / 3.0f);
    VColorWidget swatch(QSize(64, 24), Qt::white);
    swatch.acceptColorDrops = true;
    QSignalSpy exact(&swatch, &VColorWidget::exactColorUpdated);
    QMimeData data;
    data.setData("vistrel/vcolor", colorPayload(hdr, &name));
    ASSERT_TRUE(swatch.applyDroppedColor(&data));
    ASSERT_EQ(exact.count(), 1);
    const VColor::RGB got = qvariant_cast<VColor>(exact.at(0).at(0)).getRGB();
    EXPECT_EQ(got.r, 2.5f);
    EXPECT_EQ(got.g, 0.123456f);
    EXPECT_EQ(got.b, 1.0f / 3.0f);
    EXPECT_EQ(exact.at(0).at(1).toString(), name);
    EXPECT_EQ(swatch.exactColor().getRGB().r, 2.5f);
    // Red 2.5 is cut to 255, green 0.123456 * 255 = 31.48 rounds to 31, and blue 1/3 * 255 = 85.
    EXPECT_EQ(swatch.color(), QColor(255, 31, 85)) << "shown clamped to the screen's range";
}

// A texture swatch is letterboxed into the widget, not stretched.
TEST(ColorWidget, APixmapKeepsItsAspect)
{
    VColorWidget swatch(QSize(66, 26), Qt::black); // inner area 64 x 24
    QPixmap square(8, 8);
    square.fill(Qt::red);
    swatch.setPixmap(square);
    // grab() renders the widget without it being shown. With the one-pixel frame, the square
    // starts at 1 + (64 - 24) / 2 = 21 and ends at 21 + 24 - 1 = 44, so the red samples at 22 and
    // 43 lie just inside its edges.
    const QImage shot = swatch.grab().toImage();
    auto red = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(Qt::red); };
    // The square becomes 24 x 24 in the middle: x from 21 to 44.
    EXPECT_TRUE(red(33, 13));
    EXPECT_TRUE(red(22, 13));
    EXPECT_TRUE(red(43, 13));
    EXPECT_FALSE(red(5, 13)) << "no stretching to the left edge";
    EXPECT_FALSE(red(60, 13)) << "nor to the right";
}

// Each case gets a fresh white swatch, so a refused drop shows as a colour that is still white and
// no signal. A channel of 0.5 becomes 128, since 127.5 rounds up. A missing name is not an error:
// the drop is taken and the name arrives empty.
TEST(ColorWidget, DropsAreReadDefensively)
{
    const QString ocean = "Ocean";
    struct Case {
        const char* what;
        bool accepting;
        QString format;
        QByteArray bytes;
        QColor standardColor; // used when format is empty
        bool taken;
        QColor color;
        QString name;
    };
    const Case cases[] = {
        {"record and name",
         true,
         "vistrel/vcolor",
         colorPayload(VColor(0, 0.5f, 1), &ocean),
         {},
         true,
         QColor(0, 128, 255),
         "Ocean"},
        {"record without name",
         true,
         "vistrel/vcolor",
         colorPayload(VColor(1, 0, 0), nullptr),
         {},
         true,
         QColor(255, 0, 0),
         ""},
        {"short record", true, "vistrel/vcolor", QByteArray::fromHex("3F80000000"), {}, false, Qt::white, ""},
        {"drops switched off",
         false,
         "vistrel/vcolor",
         colorPayload(VColor(1, 0, 0), &ocean),
         {},
         false,
         Qt::white,
         ""},
        {"standard colour data", true, "", {}, QColor(10, 20, 30), true, QColor(10, 20, 30), ""},
        {"unrelated data", true, "text/plain", "red", {}, false, Qt::white, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VColorWidget swatch(QSize(64, 24), Qt::white);
        swatch.acceptColorDrops = c.accepting;
        QSignalSpy named(&swatch, qOverload<const QColor&, const QString&>(&VColorWidget::colorUpdated));
        QMimeData data;
        if (c.format.isEmpty())
            data.setColorData(c.standardColor);
        else
            data.setData(c.format, c.bytes);
        EXPECT_EQ(swatch.applyDroppedColor(&data), c.taken);
        EXPECT_EQ(swatch.color(), c.color);
        // An assertion rather than an expectation, because at(0) below needs the signal to be
        // there.
        ASSERT_EQ(named.count(), c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(named.at(0).at(1).toString(), c.name);
        }
    }
}

TEST(ColorWidget, TweakerEditsEntriesInPlaceAndCancelRestores)
{
    tvkShader_edit_parm a = colourEntry("color_A", 0.2f, 0.4f, 0.6f);
    tvkShader_edit_parm c = colourEntry("roughness_C", 0.5f, 0, 0);
    c.type = tvkFLOAT; // not a colour: no swatch, never written
    // The tweaker works on the caller's entries through these pointers, so they must outlive it;
    // here they are declared first and destroyed last. Null marks an unused slot, which gets no
    // swatch.
    VCorvexColorTweaker tweaker(&a, nullptr, &c, nullptr);
    ASSERT_NE(tweaker.swatch(0), nullptr);
    EXPECT_EQ(tweaker.swatch(1), nullptr);
    EXPECT_EQ(tweaker.swatch(2), nullptr);
    QSignalSpy updated(&tweaker, &VCorvexColorTweaker::valuesUpdated),
        accepted(&tweaker, &VCorvexColorTweaker::valuesAccepted);

    tweaker.swatch(0)->applyUserColor(QColor(255, 0, 0));
    EXPECT_EQ(rgbOf(a), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(updated.count(), 1);

    // Cancelling writes the starting colour back and emits valuesUpdated a second time, so that
    // whoever shows the entry reads it again. valuesAccepted stays silent.
    tweaker.reject();
    EXPECT_EQ(rgbOf(a), (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(rgbOf(c), (std::array<float, 3>{0.5f, 0, 0}));
    EXPECT_EQ(updated.count(), 2);
    EXPECT_EQ(accepted.count(), 0);

    tweaker.swatch(0)->applyUserColor(QColor(0, 255, 0));
    tweaker.accept();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rgbOf(a), (std::array<float, 3>{0, 1, 0}));
}

// For each mode, a value 50 past the top is held to the maximum: red asked for 305 ends at 255.
// The field and the slider mirror each other, yet each change is announced once, so the mirroring
// must not echo back as a second valueChanged.
TEST(ColorWidget, ChannelSliderRangesAndSignals)
{
    struct Case {
        int mode, maximum;
    };
    for (const Case c : {Case{VColorSliderEdit::Red, 255}, Case{VColorSliderEdit::Hue, 360},
                         Case{VColorSliderEdit::Saturation, 100}, Case{VColorSliderEdit::Value, 255}}) {
        SCOPED_TRACE(c.mode);
        VColorSliderEdit edit(c.mode, Qt::red);
        QSignalSpy changed(&edit, &VColorSliderEdit::valueChanged);
        edit.setValue(c.maximum + 50);
        EXPECT_EQ(edit.value(), c.maximum);
        ASSERT_EQ(changed.count(), 1);
        auto* spin = edit.findChild<QSpinBox*>();
        EXPECT_EQ(spin->value(), c.maximum);
        // Integer halves are expected, such as 255 / 2 = 127.
        spin->setValue(c.maximum / 2); // typed into the field
        EXPECT_EQ(edit.value(), c.maximum / 2);
        EXPECT_EQ(changed.count(), 2);
    }
}

TEST(ColorWidget, DialogKeepsTheColourAndKnowsTemperatures)
{
    VColorDialog dialog(VColor(QColor(10, 200, 30)), nullptr, false, false, false);
    EXPECT_EQ(dialog.currentColor().getQColor(), QColor(10, 200, 30));
    QSignalSpy changed(&dialog, &VColorDialog::currentColorChanged);
    dialog.setCurrentColor(VColor(QColor(1, 2, 3)));
    EXPECT_EQ(dialog.currentColor().getQColor(), QColor(1, 2, 3));
    // At least one signal is asked for, not an exact number, so the dialog may announce a single
    // change more than once.
    EXPECT_GE(changed.count(), 1);

    // The checks pin the trend, not exact colours: near white at 6600, red with almost no blue at
    // 1000, more blue than red at 12000. An input of -5 must give the very colour of 1000.
    const QColor daylight = VColorDialog::colorOfTemperature(6600);
    EXPECT_GE(std::min({daylight.red(), daylight.green(), daylight.blue()}), 240);
    const QColor candle = VColorDialog::colorOfTemperature(1000);
    EXPECT_EQ(candle.red(), 255);
    EXPECT_LT(candle.blue(), 10);
    const QColor sky = VColorDialog::colorOfTemperature(12000);
    EXPECT_GT(sky.blue(), sky.red());
    EXPECT_EQ(VColorDialog::colorOfTemperature(-5), candle); // clamped, no NaN
}
