/*
 * Checks how a preview pixmap is made from ordinary pictures, from a hex-coded PNG inside a scene
 * or material file, and from high-dynamic-range images. The tests write small files into the
 * fixture's folder, load them, and compare single pixels, with a null pixmap standing for no
 * preview. The extension picks the way of reading, while the content decides whether it succeeds.
 * Pixmaps need a running QGuiApplication.
 */
#include "VImagePreview.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include "image/tvk_image_write.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace
{

// One flat colour, so any pixel can be used to recognise the picture.
QImage smallImage(QRgb colour)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Previews : public testing::Test
{
  protected:
    // EXPECT is used because googletest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A scene file whose line `iconLine` (1-based) is the thumbnail line.
    QString sceneWithIcon(const QString& name, int iconLine, const QByteArray& prefix, const QImage& image)
    {
        QByteArray text;
        for (int line = 1; line <= 12; ++line) {
            if (line == iconLine)
                text += prefix + pngBytes(image).toHex() + "\n";
            else
                text += "// line " + QByteArray::number(line) + "\n";
        }
        return write(name, text);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Previews, PicturesAreFoundByTheirExtensionInAnyCase)
{
    const QImage image = smallImage(qRgb(10, 200, 30));
    for (const char* name : {"picture.png", "SHOUT.PNG", "not-really.jpg"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(path, "PNG")); // Qt reads by content, whatever the name says
        const QPixmap preview = loadPreviewPixmap(path);
        ASSERT_FALSE(preview.isNull()) << name;
        EXPECT_EQ(preview.toImage().pixel(1, 1), qRgb(10, 200, 30)) << name;
    }
}

TEST_F(Previews, UnusableFilesGiveNoPreview)
{
    EXPECT_TRUE(loadPreviewPixmap(dir.filePath("missing.png")).isNull());
    // The PNG signature breaks off after the line break, so the extension matches but decoding
    // fails.
    EXPECT_TRUE(loadPreviewPixmap(write("broken.png", "\x89PNG\r\n garbage")).isNull());
    EXPECT_TRUE(loadPreviewPixmap(write("notes.txt", "plain")).isNull());
    // The extension leads to the search for a thumbnail line, and there is none.
    EXPECT_TRUE(loadPreviewPixmap(write("scene.bip", "no icon here\n")).isNull());
}

TEST_F(Previews, EmbeddedThumbnailIsFoundOnlyInTheFirstTenLines)
{
    const QImage image = smallImage(qRgb(1, 2, 3));
    const struct {
        const char* name;
        int line;
        const char* prefix;
        bool found;
    } cases[] = {
        {"third.bip", 3, "icon bX01", true},      {"tenth.mtl", 10, "icon bX42", true},
        {"eleventh.bip", 11, "icon bX01", false}, {"letters.bip", 3, "icon bXab", false},
        {"lowercase.bip", 3, "icon bx01", false},
    };
    for (const auto& c : cases) {
        const QString path = sceneWithIcon(QString::fromLatin1(c.name), c.line, c.prefix, image);
        const QPixmap preview = loadPreviewPixmap(path);
        EXPECT_EQ(!preview.isNull(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(preview.toImage().pixel(0, 0), qRgb(1, 2, 3)) << c.name;
        }
    }
}

TEST_F(Previews, LaterThumbnailLineReplacesAnEarlierOne)
{
    // Both lines are valid thumbnails in the first ten; red comes first and blue second, so blue
    // shows that the search goes on after a hit.
    const QByteArray text = "icon bX01" + pngBytes(smallImage(qRgb(255, 0, 0))).toHex() + "\n" + "icon bX02" +
                            pngBytes(smallImage(qRgb(0, 0, 255))).toHex() + "\n";
    const QPixmap preview = readEmbeddedThumbnail(write("two.bip", text));
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.toImage().pixel(0, 0), qRgb(0, 0, 255));
}

TEST_F(Previews, ThumbnailWithBrokenDataGivesNothing)
{
    EXPECT_TRUE(readEmbeddedThumbnail(write("bad.bip", "icon bX01zzzz not hex\n")).isNull());
    // Forty hex digits are 20 bytes: the 8-byte PNG signature and part of the header chunk, so the
    // hex is valid but the picture is not.
    EXPECT_TRUE(
        readEmbeddedThumbnail(write("cut.bip", "icon bX01" + pngBytes(smallImage(0)).toHex().left(40) + "\n"))
            .isNull());
    EXPECT_TRUE(readEmbeddedThumbnail(dir.filePath("missing.bip")).isNull());
}

TEST_F(Previews, RadianceImageIsToneMappedTheRightWayUp)
{
    // Top row first in the file: red at 1.0, grey at 0.5; bottom row green at 1.0.
    QByteArray file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    // Each pixel is three mantissas and a shared exponent: 128 with 129 gives 128 / 256 x 2^(129 -
    // 128) = 1.0, and with 128 it gives 0.5. Rows narrower than 8 pixels are stored flat in this
    // format, so no run-length coding is needed despite the header.
    const unsigned char pixels[] = {128, 0, 0, 129, 128, 128, 128, 128, 0, 128, 0, 129, 0, 128, 0, 129};
    file.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
    const QPixmap preview = loadPreviewPixmap(write("sky.hdr", file));
    ASSERT_FALSE(preview.isNull());
    const QImage image = preview.toImage();
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_NEAR(qRed(image.pixel(1, 0)), 128, 1); // decoded as is, not filtered
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 255, 0));
}

TEST_F(Previews, FloatImageWithAlphaUsesItsColourChannels)
{
    // Bottom row first: bottom blue, top white at half alpha.
    const float rgba[] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0.5f, 1, 1, 1, 0.5f};
    // The struct keeps a bare pointer, so the array must live until the write is done.
    tvkFloat_pixels pixels;
    pixels.data = rgba;
    pixels.width = 2;
    pixels.height = 2;
    pixels.channels = 4;
    const QString path = dir.filePath("studio.exr");
    ASSERT_TRUE(tvk_image_write(path.toUtf8().constData(), "exr", "rgba", pixels));
    const QImage image = loadPreviewPixmap(path).toImage();
    ASSERT_EQ(image.size(), QSize(2, 2));
    // White at half alpha must come out as full white: alpha neither darkens the colour nor is
    // blended in. The last row of the array is the top row of the preview.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
}

TEST_F(Previews, EightBitImageUnderAnHdrNameGivesNoPreview)
{
    // The engine reads by content: this is a PNG, which is not a high-dynamic-range image.
    EXPECT_TRUE(loadPreviewPixmap(write("fake.hdr", pngBytes(smallImage(qRgb(9, 9, 9))))).isNull());
    // A file of no bytes must fail quietly in the same way.
    EXPECT_TRUE(loadPreviewPixmap(write("empty.exr", QByteArray())).isNull());
}
