// Numbered output names of the render dialog and the frame-name templates it hands the render
// API.
#include "RenderContextTestSupport.h"
#include "VFinalRenderContext.h"
#include "VOutputNaming.h"
#include "VRender_parm.h"

#include "render_api/tvkRT_output_naming.h"

#include <utility>

namespace
{

using OutputNaming = ::RenderContextTest;

} // namespace

TEST_F(OutputNaming, NextNameJoinsTheBaseNameTheCounterAndTheFormatsExtension)
{
    struct Case {
        const char* fileName;
        int counter;
        int outputType;
        bool advance;
        const char* name;
        int counterAfter;
    } cases[] = {
        // The base name stops at the first dot.
        {"my.render.12.png", 12, VRENDER_TIFF8, true, "my.13.tif", 13},
        {"shot.3.jpg", 3, VRENDER_PNG, false, "shot.3.png", 3},
        {"car", 0, VRENDER_EXR, true, "car.1.exr", 1},
        {"car.5.tif", 41, VRENDER_TIFF32, false, "car.41.tif", 41},
        {"car.5.tif", 41, VRENDER_JPEG, false, "car.41.jpg", 41},
        // 4 is no image format: JPEG.
        {"car.5.tif", 41, 4, false, "car.41.jpg", 41},
    };
    VRender_parm* record = render->renderOutput();
    ASSERT_NE(record, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        record->file_name = c.fileName;
        record->output_type = c.outputType;
        configuration.screenshotNumber = c.counter;
        EXPECT_EQ(nextOutputFileName(c.advance), QString::fromLatin1(c.name));
        EXPECT_EQ(configuration.screenshotNumber, c.counterAfter);
        EXPECT_EQ(record->file_name, c.fileName) << "the caller stores the name";
    }
}

TEST_F(OutputNaming, NoNameWithoutAConfiguration)
{
    context->setConfiguration(nullptr);
    EXPECT_EQ(nextOutputFileName(true), QString());
    context->setConfiguration(&configuration);
}

TEST(FramesPattern, NamesGetOneFrameNumberAndTheFormatsExtension)
{
    struct Case {
        const char* pattern;
        int outputType;
        const char* expected;
    } cases[] = {
        {"frame.%d.jpg", VRENDER_PNG, "frame.%d.png"},
        {"frame.%04d.jpg", VRENDER_TIFF8, "frame.%04d.tif"},
        {"frame", VRENDER_JPEG, "frame.%d.jpg"},
        {"frame.%d.JPG", VRENDER_PNG, "frame.%d.JPG.png"},
        {"frame.%d.exr", VRENDER_TIFF32, "frame.%d.tif"},
        // A width is a frame number too: no second one is added.
        {"shot_%3d.png", VRENDER_PNG, "shot_%3d.png"},
        // Any other '%' is text.
        {"a%s", VRENDER_JPEG, "a%%s.%d.jpg"},
        {"run%d_%d.png", VRENDER_PNG, "run%d_%%d.png"},
        {"50%_off", VRENDER_PNG, "50%%_off.%d.png"},
        {"%123d", VRENDER_PNG, "%%123d.%d.png"},
        {"/renders/car.tif", VRENDER_EXR, "car.%d.exr"},
        // The extension is replaced at the end only.
        {"shot.jpg.%d.jpg", VRENDER_PNG, "shot.jpg.%d.png"},
    };
    for (const Case& c : cases) {
        const QString once = framesFileNamePattern(QString::fromLatin1(c.pattern), c.outputType);
        EXPECT_EQ(once, QString::fromLatin1(c.expected)) << c.pattern;
        // The page shows the template it stored and reads it again.
        EXPECT_EQ(framesFileNamePattern(once, c.outputType), once) << c.pattern;
    }
}

// The render API's own reading of the templates: each frame gets a file of its own and the
// texts around the number stay as typed.
TEST(FramesPattern, TheRenderApiNumbersEachFrameOfATemplate)
{
    struct Case {
        const char* pattern;
        int outputType;
        const char* frame7;
        const char* frame8;
    } cases[] = {
        {"shot_%3d.png", VRENDER_PNG, "shot_  7.png", "shot_  8.png"},
        {"a%s", VRENDER_JPEG, "a%s.7.jpg", "a%s.8.jpg"},
        {"frame.%04d.jpg", VRENDER_PNG, "frame.0007.png", "frame.0008.png"},
    };
    for (const Case& c : cases) {
        const std::string pattern =
            framesFileNamePattern(QString::fromLatin1(c.pattern), c.outputType).toStdString();
        bool literal = true;
        EXPECT_EQ(tvkRT_format_frame_name(pattern, 7, false, &literal), c.frame7) << c.pattern;
        EXPECT_FALSE(literal) << c.pattern;
        EXPECT_EQ(tvkRT_format_frame_name(pattern, 8, false, &literal), c.frame8) << c.pattern;
    }
}

TEST(OutputExtensions, ImageAndVideoFormatCodes)
{
    const std::pair<int, const char*> images[] = {{0, ".jpg"}, {1, ".tif"}, {2, ".exr"}, {3, ".tif"},
                                                  {4, ".jpg"}, {5, ".png"}, {-1, ".jpg"}};
    for (const auto& [code, extension] : images)
        EXPECT_EQ(outputExtension(code), QLatin1String(extension)) << code;
    const std::pair<int, const char*> videos[] = {{0, ".avi"}, {1, ".avi"}, {2, ".mp4"},
                                                  {3, ".mov"}, {4, ".flv"}, {9, ".avi"}};
    for (const auto& [code, extension] : videos)
        EXPECT_EQ(videoExtension(code), QLatin1String(extension)) << code;
}

// A name the user typed is written as typed: no counter goes into it and the counter stays; an
// image extension it carries follows the format. A numbered name goes on numbering.
TEST_F(OutputNaming, ATypedNameIsKeptAsTypedAndOnlyANumberedNameAdvances)
{
    struct Case {
        const char* fileName;
        bool typed;
        int outputType;
        const char* name;
        int counterAfter;
    } cases[] = {
        {"bearing.png", true, VRENDER_PNG, "bearing.png", 7},
        {"bearing.png", true, VRENDER_JPEG, "bearing.jpg", 7},
        {"Bearing.JPEG", true, VRENDER_JPEG, "Bearing.JPEG", 7},
        {"v2.final.tif", true, VRENDER_TIFF32, "v2.final.tif", 7},
        {"v2.final.tif", true, VRENDER_EXR, "v2.final.exr", 7},
        // No image extension: the render's own check appends the format's.
        {"bearing", true, VRENDER_PNG, "bearing", 7},
        {"bearing.png", false, VRENDER_PNG, "bearing.8.png", 8},
    };
    VRender_parm* record = render->renderOutput();
    ASSERT_NE(record, nullptr);
    VFinalRenderContext* next = render->finalRender();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        record->file_name = c.fileName;
        record->output_type = c.outputType;
        configuration.screenshotNumber = 7;
        next->setFileNameTyped(c.typed);
        EXPECT_EQ(nextOutputFileName(true), QString::fromLatin1(c.name));
        EXPECT_EQ(configuration.screenshotNumber, c.counterAfter);
    }
    // A record of another scene is numbered again.
    next->setRenderOutput(new VRender_parm(*record));
    EXPECT_FALSE(next->fileNameTyped());
}

TEST(OutputName, TheFormatAnExtensionStandsFor)
{
    const std::pair<const char*, int> cases[] = {
        {"a.jpg", VRENDER_JPEG},
        {"a.JPEG", VRENDER_JPEG},
        {"a.tiff", VRENDER_TIFF8},
        {"a.tif", VRENDER_TIFF8},
        {"a.png", VRENDER_PNG},
        {"a.exr", VRENDER_EXR},
        {"a.bmp", -1},
        {"a", -1},
        {"a.png.txt", -1},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(outputTypeOfName(QString::fromLatin1(name)), type) << name;
}
