// Scene icons read from "icon" lines of hand-made scene files: the marker, the comment tail,
// characters that are no hex digits, and the first ten lines only.
#include "VSceneIcon.h"

#include "FileTestSupport.h"
#include "SceneIconLines.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using scene_icon_lines::iconLine;
using scene_icon_lines::kOneBluePng;
using scene_icon_lines::kTwoByOnePng;

namespace
{

// Every second hex digit followed by a character that is none.
QByteArray withOddCharacters(const QByteArray& hex)
{
    QByteArray out;
    for (qsizetype i = 0; i < hex.size(); ++i) {
        out += hex[i];
        if (i % 2 == 1)
            out += "g -"[i % 3];
    }
    return out;
}

} // namespace

TEST(SceneIconLine, DecodesTheImageAfterTheMarkerAndIgnoresLinesWithoutOne)
{
    struct Case {
        const char* name;
        QByteArray line;
        bool image;
    };
    const Case cases[] = {
        {"plain", iconLine(kTwoByOnePng), true},
        {"with newline", iconLine(kTwoByOnePng) + "\r\n", true},
        {"comment tail", iconLine(kTwoByOnePng) + "// made by hand 3f", true},
        {"odd characters", "icon bX30" + withOddCharacters(kTwoByOnePng), true},
        {"upper-case hex", "icon bX30" + kTwoByOnePng.toUpper(), true},
        {"marker 1", "icon bX31" + kTwoByOnePng, false},
        {"no marker", "icon bX" + kTwoByOnePng, false},
        {"marker but no image", "icon bX30deadbeef", false},
        {"only the keyword", "icon bX", false},
        {"comment before the data", "icon//bX30" + kTwoByOnePng, false},
        {"another keyword", "name bX30" + kTwoByOnePng, false},
        {"empty", "", false},
    };
    for (const Case& test : cases) {
        const QImage image = sceneIconFromLine(test.line);
        ASSERT_EQ(!image.isNull(), test.image) << test.name;
        if (!test.image)
            continue;
        EXPECT_EQ(image.size(), QSize(2, 1)) << test.name;
        EXPECT_EQ(image.pixel(0, 0), qRgb(10, 200, 30)) << test.name;
        EXPECT_EQ(image.pixel(1, 0), qRgb(250, 0, 5)) << test.name;
    }
}

TEST(SceneIconLine, EveryIconOfTheFirstTenLinesIsFoundInOrderUntilTheReaderStops)
{
    QTemporaryDir folder;
    const QByteArray filler = QByteArray("camera {\n").repeated(8);
    const QString both = folder.filePath("both.bip");
    writeFile(both, iconLine(kTwoByOnePng) + "\n" + filler + iconLine(kOneBluePng) + "\n");
    const QString eleventh = folder.filePath("eleventh.bip");
    writeFile(eleventh, filler + "a\nb\n" + iconLine(kOneBluePng) + "\n");

    std::vector<QSize> sizes;
    const auto collect = [&sizes](const QImage& image) {
        sizes.push_back(image.size());
        return true;
    };
    EXPECT_TRUE(readSceneIcons(both, {}, collect));
    EXPECT_EQ(sizes, (std::vector<QSize>{{2, 1}, {1, 1}}));

    sizes.clear();
    EXPECT_TRUE(readSceneIcons(eleventh, {}, collect));
    EXPECT_TRUE(sizes.empty());

    // A stop asked for after the first line ends the reading before the second icon.
    int asked = 0;
    sizes.clear();
    readSceneIcons(
        both, [&asked] { return ++asked > 1; }, collect);
    EXPECT_EQ(sizes, (std::vector<QSize>{{2, 1}}));
    EXPECT_EQ(asked, 2);

    // The first icon alone, as a pixmap.
    EXPECT_EQ(readSceneIcon(both).size(), QSize(2, 1));
    EXPECT_FALSE(readSceneIcons(folder.filePath("missing.bip"), {}, collect));
    EXPECT_TRUE(readSceneIcon(folder.filePath("missing.bip")).isNull());
}
