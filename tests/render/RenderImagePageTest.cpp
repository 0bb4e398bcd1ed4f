// The still-image page: the pixel size kept at the realtime view's aspect ratio, presets, the
// print size in inches and centimetres, formats with alpha, and the numbered name.
#include "RenderPagesTestSupport.h"
#include "VAspectLockBox.h"
#include "VRenderImageWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QValidator>

#include "VFileEdit.h"

namespace
{

using RenderImagePage = RenderPagesTest;

QStringList presetTexts(QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is emitted
// here. A format missing from the list ends only this helper, and the calling test runs on.
void chooseFormat(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
}

} // namespace

// The width is kept and the height follows the view: 1920 x 600 / 800 = 1440 and 1920 x 720 / 1280
// = 1080. The presets use the same rule on fixed widths, for example 1024 x 720 / 1280 = 576.
TEST_F(RenderImagePage, ShowingTakesTheViewsAspectForTheHeightAndThePresets)
{
    struct Case {
        int viewWidth, viewHeight;
        int height;
        QStringList presets;
    } cases[] = {
        {800,
         600,
         1440,
         {"1920 x 1440", "1600 x 1200", "1280 x 960", "1024 x 768", "800 x 600", "640 x 480"}},
        {1280,
         720,
         1080,
         {"1920 x 1080", "1600 x 900", "1280 x 720", "1024 x 576", "800 x 450", "640 x 360"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewWidth);
        render->setRealtimeResolution(c.viewWidth, c.viewHeight);
        record->width = 1920;
        // A height that fits neither view, so the expected value can only come from showing the
        // page.
        record->height = 100;
        VRenderImageWidget page(context);
        // The spy is attached before show, so the signal sent by showing is counted; the preset
        // below brings the total to two.
        QSignalSpy region(&page, &VRenderImageWidget::refreshRegion);
        page.show();
        EXPECT_EQ(record->width, 1920);
        EXPECT_EQ(record->height, c.height);
        EXPECT_EQ(page.heightEdit()->text(), QString::number(c.height));
        EXPECT_EQ(presetTexts(page.presetMenu()), c.presets);
        EXPECT_EQ(region.count(), 1);

        // A preset gives its width and the height that matches the view.
        QAction* third = page.presetMenu()->actions().at(2);
        third->trigger();
        // The expected size is read from the preset's own text, so "1280 x 960" must give exactly
        // those two numbers.
        const QStringList size = c.presets.at(2).split(QStringLiteral(" x "));
        EXPECT_EQ(record->width, size.at(0).toInt());
        EXPECT_EQ(record->height, size.at(1).toInt());
        EXPECT_EQ(region.count(), 2);
    }
}

TEST_F(RenderImagePage, AViewChangeFollowsAndAViewWithoutHeightKeepsTheAspect)
{
    render->setRealtimeResolution(1280, 720);
    record->width = 1920;
    VRenderImageWidget page(context);
    page.show();
    ASSERT_EQ(record->height, 1080);
    // Attached after show, so only the two view changes below are counted.
    QSignalSpy region(&page, &VRenderImageWidget::refreshRegion);
    render->setRealtimeResolution(800, 600);
    EXPECT_EQ(record->height, 1440);
    // A height of zero gives no aspect ratio, so the size from the 800 x 600 view must stand. The
    // total of two signals below covers both view changes.
    render->setRealtimeResolution(800, 0);
    EXPECT_EQ(record->width, 1920);
    EXPECT_EQ(record->height, 1440);
    EXPECT_EQ(region.count(), 2);
}

TEST_F(RenderImagePage, WidthAndHeightFieldsKeepTheAspect)
{
    render->setRealtimeResolution(1600, 900);
    VRenderImageWidget page(context);
    page.show();
    QSignalSpy region(&page, &VRenderImageWidget::refreshRegion);
    typeInto(page.heightEdit(), QStringLiteral("1000"));
    EXPECT_EQ(record->height, 1000);
    EXPECT_EQ(record->width, 1778) << "qRound(1000 x 16 / 9)";
    EXPECT_EQ(page.widthEdit()->text(), QStringLiteral("1778"));
    // Now the width leads: 640 x 9 / 16 = 360.
    typeInto(page.widthEdit(), QStringLiteral("640"));
    EXPECT_EQ(record->width, 640);
    EXPECT_EQ(record->height, 360);
    EXPECT_EQ(region.count(), 2);
}

// With the aspect lock off width and height stay as typed, through a change of the view too; the
// lock on again takes the view's aspect from the side typed last. Leaving a field as it shows
// moves nothing.
TEST_F(RenderImagePage, TheAspectLockDecidesWhetherTheOtherSideFollows)
{
    // An uneven ratio makes rounding visible: 64 x 720 / 1082 = 42.6, shown as 43. Working back
    // from 43 would give 65, so confirming the unchanged height must not recompute the width.
    render->setRealtimeResolution(1082, 720);
    VRenderImageWidget page(context);
    page.show();
    ASSERT_TRUE(page.aspectLockBox()->isChecked()) << "the Part's lock is the default";
    typeInto(page.widthEdit(), QStringLiteral("64"));
    EXPECT_EQ(record->height, 43);
    typeInto(page.heightEdit(), QStringLiteral("43"));
    EXPECT_EQ(record->width, 64) << "43 x 1082 / 720 = 64.6 must not replace the width typed";

    // The lock was asserted to be on above, so this click turns it off.
    page.aspectLockBox()->click();
    EXPECT_FALSE(configuration.renderAspectLock) << "the setting is kept for the next start";
    typeInto(page.widthEdit(), QStringLiteral("1280"));
    typeInto(page.heightEdit(), QStringLiteral("720"));
    EXPECT_EQ(record->width, 1280);
    EXPECT_EQ(record->height, 720);
    EXPECT_EQ(page.printWidthEdit()->text(), QStringLiteral("4.267")) << "1280 / 300 dpi";
    // A view of another shape arrives while the lock is off and must leave the typed size alone.
    render->setRealtimeResolution(800, 600);
    EXPECT_EQ(record->width, 1280);
    EXPECT_EQ(record->height, 720);

    // With the height leading, 720 x 800 / 600 = 960 becomes the width. Had the width led, it
    // would have stayed 1280 and the height would have become 960, so the two outcomes cannot be
    // confused.
    page.aspectLockBox()->click();
    EXPECT_EQ(record->height, 720) << "the height was typed last";
    EXPECT_EQ(record->width, 960);
}

TEST_F(RenderImagePage, WidthsOutsideTheRangeOrNotNumbersAreNotTaken)
{
    render->setRealtimeResolution(1600, 900);
    VRenderImageWidget page(context);
    page.show();
    const int width = record->width;
    QSignalSpy region(&page, &VRenderImageWidget::refreshRegion);
    // The text is typed key by key so that it passes through the field's validator, which typeInto
    // would bypass. The field is cleared first, or the keys would be added to the width already
    // shown.
    for (const char* typed : {"0", "500001", "abc"}) {
        page.widthEdit()->clear();
        QTest::keyClicks(page.widthEdit(), QLatin1String(typed));
        QTest::keyClick(page.widthEdit(), Qt::Key_Return);
        EXPECT_EQ(record->width, width) << typed;
    }
    EXPECT_EQ(region.count(), 0);
}

// At 300 dpi 1920 pixels are 6.4 inches, and 6.4 x 2.54 = 16.256 centimetres. Returning to inches
// must give the first texts again, and the pixel size must not move during the switches.
TEST_F(RenderImagePage, PrintSizeInInchesAndCentimetres)
{
    render->setRealtimeResolution(1920, 1080);
    record->width = 1920;
    record->height = 1080;
    VRenderImageWidget page(context);
    page.show();
    ASSERT_EQ(page.dpiBox()->value(), 300);
    struct Step {
        int unit;
        const char* width;
        const char* height;
    } steps[] = {{0, "6.4", "3.6"}, {1, "16.256", "9.144"}, {0, "6.4", "3.6"}};
    for (const Step& step : steps) {
        page.unitList()->setCurrentIndex(step.unit);
        emit page.unitList()->activated(step.unit);
        EXPECT_EQ(context->printUnit(), step.unit);
        EXPECT_EQ(page.printWidthEdit()->text(), QLatin1String(step.width));
        EXPECT_EQ(page.printHeightEdit()->text(), QLatin1String(step.height));
    }
    EXPECT_EQ(record->width, 1920);
    EXPECT_EQ(record->height, 1080);
}

TEST_F(RenderImagePage, PrintEditsInCentimetresRoundTheWidthAndTruncateTheHeight)
{
    render->setRealtimeResolution(1920, 1080);
    context->setPrintUnit(1);
    VRenderImageWidget page(context);
    page.show();
    QSignalSpy region(&page, &VRenderImageWidget::refreshRegion);
    // 300 x 0.7 / 2.54 = 82.68 pixels.
    typeInto(page.printHeightEdit(), QStringLiteral("0.7"));
    EXPECT_EQ(record->height, 82);
    EXPECT_EQ(record->width, 146) << "qRound(82 x 16 / 9)";
    EXPECT_EQ(page.heightEdit()->text(), QStringLiteral("82"));
    // The other print side follows the typed size, not the rounded pixels: 0.7 x 16 / 9 = 1.244,
    // whereas 146 pixels would come to 1.236, outside the tolerance.
    EXPECT_NEAR(page.printWidthEdit()->text().toDouble(), 0.7 * 16 / 9, 5e-4);
    // The same 82.68 pixels are rounded up to 83 when they come from the width, while the height
    // above was cut to 82.
    typeInto(page.printWidthEdit(), QStringLiteral("0.7"));
    EXPECT_EQ(record->width, 83);
    EXPECT_EQ(record->height, 47) << "qRound(83 x 9 / 16)";
    EXPECT_EQ(region.count(), 0) << "print edits leave the region alone";
}

// A shown print size is one its field takes as it stands: the field's validator accepts it, so
// confirming it is possible, and it is the pixel size at the resolution to three decimals.
TEST_F(RenderImagePage, AShownPrintSizeIsOneTheFieldTakes)
{
    struct Case {
        int width, height, dpi, unit;
    } cases[] = {{1920, 1080, 300, 1}, {1000, 563, 72, 0}, {333, 777, 96, 1}, {4000, 3000, 300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << c.dpi << " unit " << c.unit);
        // The view gets the same proportions as the record, so showing the page does not change
        // the height under test.
        render->setRealtimeResolution(c.width, c.height);
        record->width = c.width;
        record->height = c.height;
        context->setPrintUnit(c.unit);
        VRenderImageWidget page(context);
        page.show();
        page.dpiBox()->setValue(c.dpi);
        const double perInch = c.unit == 1 ? 2.54 : 1.0;
        const std::pair<QLineEdit*, int> fields[] = {{page.printWidthEdit(), c.width},
                                                     {page.printHeightEdit(), c.height}};
        for (const auto& [field, pixels] : fields) {
            QString text = field->text();
            // validate takes its text and position by non-const reference, so both need to be
            // local variables.
            int position = 0;
            EXPECT_EQ(field->validator()->validate(text, position), QValidator::Acceptable)
                << text.toStdString();
            // The tolerance is half a unit in the third decimal. For example, 1000 / 72 = 13.8889
            // may be shown as 13.889.
            EXPECT_NEAR(text.toDouble(), double(pixels) / c.dpi * perInch, 5e-4) << text.toStdString();
        }
    }
}

// Only the print size follows the resolution: 1920 / 150 = 12.8 and 1080 / 150 = 7.2 inches.
TEST_F(RenderImagePage, ADpiChangeKeepsThePixelsAndIsStored)
{
    render->setRealtimeResolution(1920, 1080);
    record->width = 1920;
    VRenderImageWidget page(context);
    page.show();
    page.dpiBox()->setValue(150);
    EXPECT_EQ(record->width, 1920);
    EXPECT_EQ(record->height, 1080);
    EXPECT_EQ(page.printWidthEdit()->text(), QStringLiteral("12.8"));
    EXPECT_EQ(page.printHeightEdit()->text(), QStringLiteral("7.2"));
    EXPECT_EQ(configuration.renderDpi, 150);
}

TEST_F(RenderImagePage, JpegClearsAndDisablesAlphaAndAFormatRenumbersTheName)
{
    render->setRealtimeResolution(1920, 1080);
    record->output_type = VRENDER_TIFF8;
    record->alpha = true;
    record->file_name = "car.12.tif";
    configuration.screenshotNumber = 7;
    VRenderImageWidget page(context);
    page.show();
    EXPECT_TRUE(page.alphaBox()->isEnabled());
    EXPECT_TRUE(page.alphaBox()->isChecked());

    // The number 12 in the name gives way to the configured 7, and the extension follows the
    // format.
    chooseFormat(page.formatList(), QStringLiteral("JPEG"));
    EXPECT_EQ(record->output_type, VRENDER_JPEG);
    EXPECT_FALSE(record->alpha);
    EXPECT_FALSE(page.alphaBox()->isChecked());
    EXPECT_FALSE(page.alphaBox()->isEnabled());
    EXPECT_EQ(record->file_name, "car.7.jpg");

    // PNG makes the alpha box available again, but the tick that JPEG removed does not come back.
    chooseFormat(page.formatList(), QStringLiteral("PNG"));
    EXPECT_EQ(record->output_type, VRENDER_PNG);
    EXPECT_TRUE(page.alphaBox()->isEnabled());
    EXPECT_FALSE(page.alphaBox()->isChecked());
    EXPECT_EQ(record->file_name, "car.7.png");
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("car.7.png"));
    EXPECT_EQ(configuration.screenshotNumber, 7) << "a format change takes no new number";
}

// The record starts out as an animation with a foreign folder, so both changes must come from
// showing the page. The format already in the record is kept and selected in the list.
TEST_F(RenderImagePage, ShowingMakesTheStillTheOutputAndStoresTheFolder)
{
    configuration.screenshotFolder = QStringLiteral("/renders/stills");
    record->animation_rendering = true;
    record->render_folder = "elsewhere";
    record->output_type = VRENDER_EXR;
    VRenderImageWidget page(context);
    page.show();
    EXPECT_FALSE(record->animation_rendering);
    EXPECT_EQ(record->render_folder, "/renders/stills");
    EXPECT_EQ(page.formatList()->currentText(), QStringLiteral("EXR"));

    page.nameEdit()->setText(QStringLiteral("studio"));
    emit page.nameEdit()->editingFinished();
    // A typed name is stored as it stands, without a number or extension being added.
    EXPECT_EQ(record->file_name, "studio");
    // The record is changed directly here, and refreshFileName then carries its name into the
    // field.
    record->file_name = "studio.8.exr";
    page.refreshFileName();
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("studio.8.exr"));
}
