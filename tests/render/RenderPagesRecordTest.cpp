// The pages never keep the render context's record: the context replaces it with every scene
// (shutting the render API down deletes it). Edits made after a replacement, and a change of
// the realtime view, reach the record held now.
#include "RenderPagesTestSupport.h"
#include "VIntegerSliderEdit.h"
#include "VRenderAnimationWidget.h"
#include "VRenderImageWidget.h"
#include "VRenderQualityTab.h"

namespace
{

using RenderPagesRecord = RenderPagesTest;

} // namespace

TEST_F(RenderPagesRecord, EditsAfterTheRecordIsReplacedReachTheNewRecord)
{
    render->setRealtimeResolution(1600, 900);
    VRenderImageWidget still(context);
    VRenderAnimationWidget animation(context);
    VRenderQualityTab quality(context);
    still.show();

    // The scene goes, and a record of the next scene takes the old one's place.
    auto* next = new VRender_parm(*record);
    next->width = 1000;
    next->height = 10;
    next->ray_bounces = 3;
    render->setRenderOutput(next);
    record = next;

    render->setRealtimeResolution(800, 600);
    EXPECT_EQ(record->width, 1000);
    EXPECT_EQ(record->height, 750) << "the height follows the view's 4:3 on the record held now";

    struct Case {
        const char* page;
        QLineEdit* width;
    } cases[] = {{"still", still.widthEdit()}, {"animation", animation.widthEdit()}};
    int width = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        typeInto(c.width, QString::number(width));
        EXPECT_EQ(record->width, width);
        EXPECT_EQ(record->height, width * 3 / 4);
        width += 40;
    }

    quality.refresh();
    auto* bounces = quality.rayBounceEdit()->findChild<QLineEdit*>();
    ASSERT_NE(bounces, nullptr);
    EXPECT_EQ(bounces->text(), QStringLiteral("3")) << "the page shows the record held now";
    typeInto(bounces, QStringLiteral("9"));
    EXPECT_EQ(record->ray_bounces, 9);
}
