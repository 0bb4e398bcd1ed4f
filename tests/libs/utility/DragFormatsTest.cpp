// The shared drag formats: the table of names, strings in and out of drag data, single and
// multi-item twins, data from other programs that does not hold what its length says.
#include "VDragFormats.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <gtest/gtest.h>

// Comparing whole lists pins order as well as content, so a name added, dropped or moved in the
// table fails here.
TEST(DragFormats, TheTableHoldsTheElevenNamesInOrderWithoutTheColourFormats)
{
    const QStringList expected{"vistrel/hdri-data",
                               "vistrel/multi-hdri-data",
                               "vistrel/backplate-data",
                               "vistrel/multi-backplate-data",
                               "vistrel/texture-data",
                               "vistrel/internal-texture-data",
                               "vistrel/multi-texture-data",
                               "vistrel/material-data",
                               "vistrel/multi-material-data",
                               "vistrel/inproject-material-data",
                               "vistrel/multi-inproject-material-data"};
    EXPECT_EQ(VDragFormats::names(), expected);
    // The colour constant exists beside the table but must stay out of it, so code that walks
    // names() does not meet it.
    EXPECT_FALSE(VDragFormats::names().contains(QLatin1String(VDragFormats::VColorData)));
}

TEST(DragFormats, StringsAreADataStreamOfQStringsReadUntilTheEnd)
{
    // The middle string is empty and must survive as an item of its own. QString's == treats null
    // and empty as equal, so the test does not tell which of the two comes back.
    const QStringList paths{QStringLiteral("/a/b.hdr"), QString(), QStringLiteral("Grün \u00e9.png")};
    const QByteArray bytes = VDragFormats::encodeStrings(paths);

    // The bytes are those of QDataStream's own QString form, read back by QDataStream.
    QDataStream stream(bytes);
    // The stream version must match the one the strings were encoded for, because QDataStream's
    // layout can depend on it.
    stream.setVersion(QDataStream::Qt_4_8);
    QStringList read;
    // No item count is stored: the end of the bytes is the end of the list.
    while (!stream.atEnd()) {
        QString text;
        stream >> text;
        read << text;
    }
    EXPECT_EQ(read, paths);
    EXPECT_EQ(VDragFormats::decodeStrings(bytes), paths);
    // First string: 4-byte length 16, then "/a/b.hdr" in UTF-16 big-endian.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("00000010002f"));
}

TEST(DragFormats, OneItemSetsTheSingleFormatSeveralTheMultiFormat)
{
    QMimeData one;
    VDragFormats::writeStrings(&one, {QStringLiteral("7")}, VDragFormats::InprojectMaterialData,
                               VDragFormats::MultiInprojectMaterialData);
    // Exactly one format may be present, so the multi twin must not be set as well.
    EXPECT_EQ(one.formats(), QStringList{"vistrel/inproject-material-data"});
    EXPECT_EQ(VDragFormats::decodeStrings(one.data("vistrel/inproject-material-data")), QStringList{"7"});

    QMimeData three;
    // The ids are out of numeric order on purpose: a round trip that sorted them would fail.
    const QStringList ids{"3", "1", "2"};
    VDragFormats::writeStrings(&three, ids, VDragFormats::InprojectMaterialData,
                               VDragFormats::MultiInprojectMaterialData);
    EXPECT_EQ(three.formats(), QStringList{"vistrel/multi-inproject-material-data"});
    EXPECT_EQ(VDragFormats::readStrings(&three, VDragFormats::InprojectMaterialData,
                                        VDragFormats::MultiInprojectMaterialData),
              ids);
}

TEST(DragFormats, AReaderOfBothTwinsPrefersTheSingleItemData)
{
    QMimeData both;
    both.setData("vistrel/texture-data", VDragFormats::encodeStrings({"/one.png"}));
    both.setData("vistrel/multi-texture-data", VDragFormats::encodeStrings({"/x.png", "/y.png"}));
    // The two lists are not joined: the paths under the multi format are ignored once the single
    // one is there.
    EXPECT_EQ(VDragFormats::readStrings(&both, VDragFormats::TextureData, VDragFormats::MultiTextureData),
              QStringList{"/one.png"});
    QMimeData none;
    // With neither twin present the result is an empty list.
    EXPECT_TRUE(VDragFormats::readStrings(&none, VDragFormats::TextureData, VDragFormats::MultiTextureData)
                    .isEmpty());
}

TEST(DragFormats, ALengthBeyondTheDataEndsTheListWithoutReadingPastIt)
{
    QByteArray bytes = VDragFormats::encodeStrings({"/kept.png"});
    // A string that claims 2 GB, then a few bytes.
    bytes += QByteArray::fromHex("7ffffffe0041");
    // The claimed length, 7ffffffe, is even, so a test for odd lengths alone would let it through.
    // It has to be compared with the two bytes that remain. The string decoded before it is kept.
    EXPECT_EQ(VDragFormats::decodeStrings(bytes), QStringList{"/kept.png"});
    // An odd byte count is no UTF-16 text; a cut-off length field ends the list too.
    EXPECT_TRUE(VDragFormats::decodeStrings(QByteArray::fromHex("00000003414243")).isEmpty());
    EXPECT_TRUE(VDragFormats::decodeStrings(QByteArray::fromHex("0000")).isEmpty());
}

TEST(DragFormats, MaterialIdsAreDecimalTextOnly)
{
    struct Case {
        const char* text;
        bool ok;
        int id;
    };
    // A conversion that skips blanks or takes a plus sign would fail this table. 99999999999 is
    // all digits but exceeds the 2147483647 an int can hold.
    for (const Case& c :
         {Case{"42", true, 42}, Case{"-1", true, -1}, Case{"0x10", false, 0}, Case{"12abc", false, 0},
          Case{"", false, 0}, Case{" 5", false, 0}, Case{"+5", false, 0}, Case{"99999999999", false, 0}}) {
        int id = 0;
        EXPECT_EQ(VDragFormats::parseMaterialId(QString::fromLatin1(c.text), id), c.ok) << c.text;
        // On a refusal the id is not checked, so callers must go by the return value.
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
}
