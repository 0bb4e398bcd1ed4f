// CSV colour files: the separator and format guessed from the first line, the six value
// formats, lines skipped for missing or bad values, and the line clean-up. Every file is
// written here byte by byte; expected colours are built from hand-computed values.
#include "fuzz/VFuzzSupport.h"
#include "fuzz/VFuzzColorCsv.h"
#include "ColorTestSupport.h"
#include "VColor.h"
#include "VColorCsvReader.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace
{

QStringList linesOf(const QByteArray& bytes, int maxLines = -1)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return VColorCsvReader::readLines(buffer, maxLines);
}

struct GuessCase {
    const char* firstLine;
    VColorCsvReader::Separator separator;
    VColorCsvReader::Format format;
};

// Every CSV file the colour CSV reader's fuzz target starts from or once found is read with
// every separator and format (the body checks).
TEST(ColorCsv, FuzzCorpusReplays)
{
    EXPECT_GE(VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/color_csv"), VFuzz::readColorCsv),
              3);
}

} // namespace

TEST(ColorCsv, SeparatorAndFormatAreGuessedFromTheFirstLine)
{
    const GuessCase cases[] = {
        {"Red;255;0;0", VColorCsvReader::Semicolon, VColorCsvReader::Rgb},
        {"Sky,skyblue", VColorCsvReader::Comma, VColorCsvReader::Hex},
        {"A\t1\t2\t3\t4", VColorCsvReader::Tab, VColorCsvReader::Cmyk},
        {"Red,255,0,0", VColorCsvReader::Comma, VColorCsvReader::Rgb},
        // A tie between semicolons and tabs falls back to commas (one field: RGB).
        {"a;b\tc", VColorCsvReader::Comma, VColorCsvReader::Rgb},
        // Commas inside a semicolon line: semicolons win only with strictly more fields.
        {"x,1;2;3", VColorCsvReader::Semicolon, VColorCsvReader::Rgb},
        {"Name only", VColorCsvReader::Comma, VColorCsvReader::Rgb},
        {"n,1,2,3,4,5,6", VColorCsvReader::Comma, VColorCsvReader::Cmyk},
    };
    for (const GuessCase& c : cases) {
        const QString line = QString::fromLatin1(c.firstLine);
        const VColorCsvReader::Separator separator = VColorCsvReader::guessSeparator(line);
        EXPECT_EQ(separator, c.separator) << c.firstLine;
        EXPECT_EQ(VColorCsvReader::guessFormat(VColorCsvReader::fieldCount(line, separator)), c.format)
            << c.firstLine;
    }
}

TEST(ColorCsv, EachFormatBuildsItsColourFromTheNumbersAsWritten)
{
    struct Case {
        const char* line;
        int separator;
        int format;
        std::array<float, 4> values;
        VColor expected;
    };
    const Case cases[] = {
        {"Red;255;0;0",
         VColorCsvReader::Semicolon,
         VColorCsvReader::Rgb,
         {255, 0, 0, 0},
         VColor(VColor::RGB(1, 0, 0))},
        {"Red,1,0,0",
         VColorCsvReader::Comma,
         VColorCsvReader::RgbFraction,
         {1, 0, 0, 0},
         VColor(VColor::RGB(1, 0, 0))},
        {"Half,51,102,204",
         VColorCsvReader::Comma,
         VColorCsvReader::Rgb,
         {51, 102, 204, 0},
         VColor(VColor::RGB(0.2f, 0.4f, 0.8f))},
        // skyblue is #87CEEB: 135, 206, 235.
        {"Sky,skyblue",
         VColorCsvReader::Comma,
         VColorCsvReader::Hex,
         {135 / 255.f, 206 / 255.f, 235 / 255.f, 0},
         VColor(VColor::RGB(135 / 255.f, 206 / 255.f, 235 / 255.f))},
        {"Olive,#808000",
         VColorCsvReader::Comma,
         VColorCsvReader::Hex,
         {128 / 255.f, 128 / 255.f, 0, 0},
         VColor(VColor::RGB(128 / 255.f, 128 / 255.f, 0))},
        {"Ink\t255\t0\t0\t0",
         VColorCsvReader::Tab,
         VColorCsvReader::Cmyk,
         {255, 0, 0, 0},
         VColor(VColor::CMYK(1, 0, 0, 0))},
        {"Hue;120;255;255",
         VColorCsvReader::Semicolon,
         VColorCsvReader::Hsv,
         {120, 255, 255, 0},
         VColor(VColor::HSV(120, 1, 1))},
        // Values far outside the usual range pass to the colour unchanged.
        {"Lab,50,-300,1e3",
         VColorCsvReader::Comma,
         VColorCsvReader::Lab,
         {50, -300, 1000, 0},
         VColor(VColor::LAB(50, -300, 1000))},
        // Fields beyond the needed ones are ignored; the C locale reads "0.5".
        {"Grey,0.5,0.5,0.5,junk",
         VColorCsvReader::Comma,
         VColorCsvReader::RgbFraction,
         {0.5f, 0.5f, 0.5f, 0},
         VColor(VColor::RGB(0.5f, 0.5f, 0.5f))},
    };
    for (const Case& c : cases) {
        const QList<VImportedColor> parsed =
            VColorCsvReader::parse({QString::fromLatin1(c.line)}, c.separator, c.format);
        ASSERT_EQ(parsed.size(), 1) << c.line;
        const VImportedColor& entry = parsed.first();
        EXPECT_EQ(entry.name,
                  QString::fromLatin1(c.line).section(VColorCsvReader::separatorChar(c.separator), 0, 0));
        EXPECT_EQ(entry.format, c.format) << c.line;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(entry.values[i], c.values[i]) << c.line << " value " << i;
        const VColor::RGB got = entry.color.getRGB(), want = c.expected.getRGB();
        EXPECT_NEAR(got.r, want.r, 1e-6) << c.line;
        EXPECT_NEAR(got.g, want.g, 1e-6) << c.line;
        EXPECT_NEAR(got.b, want.b, 1e-6) << c.line;
    }
}

TEST(ColorCsv, LinesWithMissingOrBadValuesAreSkipped)
{
    struct Case {
        const char* line;
        int format;
    };
    const Case cases[] = {
        {"Two,1,2", VColorCsvReader::Rgb},
        {"Word,1,2,three", VColorCsvReader::Rgb},
        {"Empty,1,,3", VColorCsvReader::Rgb},
        {"Short,#12345", VColorCsvReader::Hex},
        {"Nothing,notacolor", VColorCsvReader::Hex},
        {"Three,1,2,3", VColorCsvReader::Cmyk},
        {"Comma,1;5,2,3", VColorCsvReader::Rgb},
        {"NameOnly", VColorCsvReader::Hex},
        {"NaN,nan,0,0", VColorCsvReader::Rgb},
        {"Inf,0,inf,0", VColorCsvReader::RgbFraction},
        {"MinusInf,0,0,0,-inf", VColorCsvReader::Cmyk},
        {"Huge,1e39,0,0", VColorCsvReader::Hsv},
        {"UpperNaN,0,0,NAN", VColorCsvReader::Lab},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(
            VColorCsvReader::parse({QString::fromLatin1(c.line)}, VColorCsvReader::Comma, c.format).isEmpty())
            << c.line;
    // The separator is matched exactly: a semicolon file read with commas gives one field.
    EXPECT_TRUE(
        VColorCsvReader::parse({"Red;255;0;0"}, VColorCsvReader::Comma, VColorCsvReader::Rgb).isEmpty());
}

TEST(ColorCsv, LinesAreTrimmedCollapsedAndBlankOnesDropped)
{
    const QByteArray file = "  Deep   Red ;255;0;0  \r\n"
                            "\n"
                            "   \t  \n"
                            "Tabbed\t1\t2\t3\n"
                            "Caf\xe9,1,2,3"; // Latin-1 e acute, no final line break
    const QStringList lines = linesOf(file);
    const QStringList expected = {"Deep Red ;255;0;0", "Tabbed\t1\t2\t3",
                                  QString::fromUtf8("Caf\u00e9,1,2,3")};
    EXPECT_EQ(lines, expected);
    const QList<VImportedColor> parsed =
        VColorCsvReader::parse(lines, VColorCsvReader::Semicolon, VColorCsvReader::Rgb);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed.first().name, QStringLiteral("Deep Red "));
}

TEST(ColorCsv, ThePreviewReadsTenLinesCountingEmptyOnes)
{
    QByteArray file;
    for (int i = 0; i < 12; ++i)
        file += (i % 3 == 1) ? QByteArray("\n") : QByteArray("C") + QByteArray::number(i) + ",1,2,3\n";
    // Lines 0..9 hold 7 colours (1, 4 and 7 are empty); all 12 lines hold 8.
    EXPECT_EQ(linesOf(file, 10).size(), 7);
    EXPECT_EQ(linesOf(file).size(), 8);
    EXPECT_TRUE(linesOf("\n \n\t\n").isEmpty());
    EXPECT_TRUE(linesOf("").isEmpty());
}
