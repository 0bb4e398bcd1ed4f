// Colour packages ".vcp": a flat list of named colours exchanged between installations.
#include "ColorTestSupport.h"
#include "VColor.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

// The library has no folders, so packages are written and read independently of group files.
// source and target are separate groups that do not belong to it.
struct Packages : ::testing::Test {
    ScratchFolder scratch{"vistrel_packages"};
    VColorLibrary library{VColorFolderList{}};
    VColorLibraryGroup source{"Source"};
    VColorLibraryGroup target{"Target"};

    QString file(const char* name) const { return qpath(scratch.file(name)); }
    // Every call adds three more colours to source, which owns them; the list only points to them.
    // The last has an empty name, which a package must keep as well.
    QList<VColorLibraryItem*> threeColours()
    {
        return {source.addColor("Red", VColor(1, 0, 0)), source.addColor("Mint", VColor(0.6f, 1, 0.8f)),
                source.addColor("", VColor(0.25f, 0.5f, 0.75f))};
    }
    static Bytes header(quint16 version, quint16 count)
    {
        // The chained calls work on a temporary, so its contents are moved into the returned
        // value. The header takes 4 + 2 + 2 = 8 bytes.
        return std::move(Bytes().u32(0xF0B0D1FD).u16(version).u16(count));
    }
};

} // namespace

TEST_F(Packages, WrittenAsTheHeaderAndTheColourRecordsAndReadBackInOrder)
{
    ASSERT_TRUE(library.writePackage(file("three.vcp"), threeColours()));
    const QByteArray expected =
        header(1, 3).color("Red", 1, 0, 0).color("Mint", 0.6f, 1, 0.8f).color("", 0.25f, 0.5f, 0.75f).data;
    EXPECT_EQ(readBytes(file("three.vcp")), expected);

    const QList<VColorLibraryItem*> read = library.readPackage(file("three.vcp"), &target);
    // The target was empty before, so the colours returned are exactly the ones it now holds.
    EXPECT_EQ(read, target.items());
    ASSERT_EQ(read.size(), 3);
    const QStringList names{"Red", "Mint", ""};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i]->name(), names[i]);
        EXPECT_EQ(read[i]->color(), source.items()[i]->color());
        EXPECT_EQ(read[i]->group(), &target);
    }

    ASSERT_TRUE(library.writePackage(file("none.vcp"), {}));
    EXPECT_EQ(readBytes(file("none.vcp")), header(1, 0).data);
    // An empty package and an unreadable one both return an empty list; only the warnings tell
    // them apart.
    EXPECT_TRUE(library.readPackage(file("none.vcp"), &target).size() == 0);
}

TEST_F(Packages, UnreadablePackagesAddNothingAndSayWhy)
{
    writeBytes(file("v2.vcp"), header(2, 1).color("Red", 1, 0, 0).data);
    writeBytes(file("group.vcp"), Bytes().u32(0xA0B0F1F1).u16(3).u8(0).text("G").u32(0).u32(0).data);
    // Three colours are announced but two are given, and the second lacks its last 5 bytes. Red is
    // complete, yet it must not reach the target either.
    writeBytes(file("cut.vcp"), header(1, 3).color("Red", 1, 0, 0).color("Green", 0, 1, 0).data.chopped(5));
    writeBytes(file("short.vcp"), header(1, 1).data);
    const struct {
        const char* name;
        QString warning;
    } cases[] = {
        {"v2.vcp", "Invalid Vistrel color library version."},
        {"group.vcp", "Invalid Vistrel color library type."},
        {"cut.vcp", "The color package " + file("cut.vcp") + " is damaged."},
        {"short.vcp", "The color package " + file("short.vcp") + " is damaged."},
        {"missing.vcp", "\"Could not open file: " + file("missing.vcp") + "\""},
    };
    for (const auto& c : cases) {
        CaughtMessages messages;
        EXPECT_TRUE(library.readPackage(file(c.name), &target).isEmpty()) << c.name;
        EXPECT_EQ(messages.warnings, QStringList{c.warning}) << c.name;
    }
    EXPECT_TRUE(target.items().isEmpty());
}

TEST_F(Packages, MoreColoursThanAPackageCountsOrAMissingFolderAreRefused)
{
    // The count is stored in 16 bits, so 65535 is the largest possible value. With 65536 colours
    // it would wrap to 0.
    QList<VColorLibraryItem*> many;
    for (int i = 0; i < 65536; ++i)
        many << source.addColor(QString(), VColor());
    CaughtMessages messages;
    EXPECT_FALSE(library.writePackage(file("many.vcp"), many));
    // The refusal comes before the file is created, so no empty or partial package is left behind.
    EXPECT_FALSE(QFileInfo::exists(file("many.vcp")));
    EXPECT_FALSE(library.writePackage(file("no/such/folder.vcp"), threeColours()));
    // The largest count still fits.
    many.removeLast();
    // Only the pointer was taken off the list; the colour itself stays in source.
    ASSERT_TRUE(library.writePackage(file("max.vcp"), many));
    EXPECT_EQ(library.readPackage(file("max.vcp"), &target).size(), 65535);
}
