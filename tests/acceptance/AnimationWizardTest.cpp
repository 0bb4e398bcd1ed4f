// The animation wizard with real input: opened from the timeline's button, a translation of the
// red box of box.bip chosen with clicks, its name and its distance along X typed on the
// properties page, Finish. The timeline lists it by the name typed, the view shows the box
// moved at the animation's end and back at its start, and the saved scene holds it.
#include "Driver.h"
#include "RoadSupport.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace
{

const QString kWizard = QStringLiteral("VAnimationWizard");

bool inWizard(const Shown& widget)
{
    return widget.json.value(QLatin1String("windowClass")).toString() == kWizard && !widget.shown.isEmpty();
}

class AnimationWizard : public ::testing::Test
{
  protected:
    // The wizard's text field on the row of the label with that text.
    std::optional<Shown> fieldBeside(const QString& label)
    {
        std::optional<Shown> caption;
        for (const Shown& each : driver.widgets(Find::withText(QStringLiteral("QLabel"), label)))
            if (inWizard(each))
                caption = each;
        if (!caption)
            return std::nullopt;
        std::optional<Shown> nearest;
        for (const Shown& field : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
            if (inWizard(field) && field.enabled && field.shown.left() > caption->shown.right() &&
                std::abs(field.shown.center().y() - caption->shown.center().y()) < field.shown.height() / 2 &&
                (!nearest || field.shown.left() < nearest->shown.left()))
                nearest = field;
        return nearest;
    }

    // A click into the field beside the label, then its text replaced by the one typed.
    bool typeBeside(const QString& label, const QString& text)
    {
        std::optional<Shown> field;
        if (!Driver::waitUntil([&] { return (field = fieldBeside(label)).has_value(); })) {
            ADD_FAILURE() << "no field beside \"" << label.toStdString() << '"';
            return false;
        }
        driver.screen().click(field->shown.center());
        // The click makes the wizard the active window: the keys go there once it is.
        if (!Driver::waitUntil([&] {
                const std::optional<Shown> now = fieldBeside(label);
                return now && now->focus;
            })) {
            ADD_FAILURE() << "a click gives the field beside \"" << label.toStdString() << "\" the keys";
            return false;
        }
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        driver.screen().key(QStringLiteral("Return"));
        // A number field shows what it took in its own format ("1.000" for "1").
        bool number = false;
        const double typed = text.toDouble(&number);
        return Driver::waitUntil([&] {
            const std::optional<Shown> now = fieldBeside(label);
            return now && (now->text == text || (number && now->text.toDouble() == typed));
        });
    }

    // The red box's centre in the view once it stays put for a few looks.
    std::optional<double> settledRedCentre()
    {
        std::optional<double> last;
        QRect lastView;
        int steady = 0;
        const bool settled = Driver::waitUntil(
            [&] {
                const std::optional<Shown> view =
                    driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
                const QRect now = view ? view->shown : QRect();
                const std::optional<double> centre =
                    now.isEmpty() ? std::nullopt : redCentre(driver.grab(now));
                steady =
                    centre && last && now == lastView && std::abs(*centre - *last) < 0.005 ? steady + 1 : 0;
                last = centre;
                lastView = now;
                return steady >= 4;
            },
            Driver::kRenderWaitMs);
        return settled ? last : std::nullopt;
    }

    QStringList timelineRows()
    {
        QStringList names;
        for (const Entry& row : driver.items(Find::ofClass(QStringLiteral("VTimelineTree"))))
            names << row.text;
        return names;
    }

    Driver driver;
};

} // namespace

TEST_F(AnimationWizard, ATranslationTypedIntoTheWizardMovesTheBoxAtItsEndAndIsSaved)
{
    const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Animation"))));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("animationWizardButton"))));

    // The type page: Translation of the model and part kinds (the camera's comes below it).
    std::optional<Shown> translation;
    ASSERT_TRUE(Driver::waitUntil([&] {
        translation.reset();
        for (const Shown& button :
             driver.widgets(Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Translation"))))
            if (inWizard(button) && (!translation || button.shown.top() < translation->shown.top()))
                translation = button;
        return translation.has_value();
    })) << "the wizard offers a translation";
    // On its round box: a radio button takes clicks on its box and label only.
    driver.screen().click(QPoint(translation->shown.left() + 8, translation->shown.center().y()));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), kWizard));

    // The model page: the box's row.
    const Find models = Find::ofClass(QStringLiteral("VNodePickerTree"));
    ASSERT_TRUE(Driver::waitUntil([&] {
        if (driver.item(models, QStringLiteral("Box"), 0))
            return true;
        for (const Entry& row : driver.items(models))
            if (row.expandable && !row.expanded) {
                driver.screen().click(row.expander.center());
                break;
            }
        return false;
    })) << "the wizard lists the box";
    ASSERT_TRUE(driver.clickItem(models, QStringLiteral("Box")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), kWizard));

    // The properties page: a name and one unit along X.
    ASSERT_TRUE(typeBeside(QStringLiteral("Name"), QStringLiteral("Slide")));
    ASSERT_TRUE(typeBeside(QStringLiteral("Translate X"), QStringLiteral("1")));
    driver.keepGrab(QStringLiteral("animation-wizard.png"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Finish"), kWizard));
    ASSERT_TRUE(Driver::waitUntil([&] { return driver.widgets(Find::ofClass(kWizard)).isEmpty(); }))
        << "Finish closes the wizard";
    EXPECT_TRUE(Driver::waitUntil([&] { return timelineRows().contains(QStringLiteral("Slide")); }))
        << "the timeline lists " << timelineRows().join(QLatin1Char(',')).toStdString();

    // At the start the box stands where it was loaded; at the end it stands one unit across: at
    // about five units from the camera (a 45 degree view) a quarter of the view's width, more
    // than a tenth of it is what the test asks.
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Start")));
    const std::optional<double> atStart = settledRedCentre();
    ASSERT_TRUE(atStart) << "the view shows the red box";
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("End")));
    // The view shows the old picture a while after the time changed: it is watched until the
    // box moves (bounded), not until it keeps still.
    std::optional<double> now;
    const auto redCentreNow = [&] {
        const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        now = view ? redCentre(driver.grab(view->shown)) : std::nullopt;
        return now;
    };
    EXPECT_TRUE(Driver::waitUntil([&] { return redCentreNow() && std::abs(*now - *atStart) > 0.1; },
                                  Driver::kRenderWaitMs))
        << "the box stands at " << *atStart << " and " << now.value_or(-1.0) << " of the view's width";
    driver.keepGrab(QStringLiteral("animation-end.png"));
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Start")));
    EXPECT_TRUE(Driver::waitUntil([&] { return redCentreNow() && std::abs(*now - *atStart) < 0.02; },
                                  Driver::kRenderWaitMs))
        << "back at the start: " << now.value_or(-1.0) << ", not " << *atStart;

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QByteArray text = readAll(scene);
        return text.contains("animation \"translation\" \"Slide\"") &&
               text.contains("\"translation\" color 1 0 0");
    })) << "the saved scene holds the translation";
}
