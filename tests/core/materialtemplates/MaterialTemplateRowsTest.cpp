// A template's rows and its rule file: the writer against a hand-written file, the reader's
// cases, and the catch-all row kept last by every edit.
#include "VMaterialTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Row = VMaterialTemplateMapping;
using Rows = std::vector<Row>;

// VISTREL_TEST_DATA has to be a string literal supplied by the build, because it is joined to
// "/templates" while the code compiles.
const QString kData = QStringLiteral(VISTREL_TEST_DATA "/templates");

// A file that cannot be opened gives the same empty array as an empty file. In the comparison
// below, a missing reference file therefore shows up as a mismatch against the non-empty file that
// was just saved.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps just the src column, in row order. The edit table below compares through this, so it
// checks which rows remain and where they stand, but not their dst texts or flags.
std::vector<QString> sources(const VMaterialTemplate& rules)
{
    std::vector<QString> out;
    for (const Row& row : rules.mappings)
        out.push_back(row.src);
    return out;
}

TEST(MaterialTemplateFile, RowsAreWrittenExactlyAsTheHandWrittenFileWithEscapesAndUtf8)
{
    QTemporaryDir folder;
    VMaterialTemplate rules;
    rules.path = folder.filePath(QStringLiteral("rows.vmt"));
    rules.sourceType = VMaterialTemplate::PartSource;
    // The rows cover the characters XML must escape (&, quotes, <), non-ASCII text that takes more
    // than one byte in UTF-8, an empty dst and both flag values, 1 and 2.
    rules.mappings = {{QStringLiteral("Red*"), QStringLiteral("Gloss Red"), 1},
                      {QStringLiteral("Tom & \"Jerry\" <3"), QStringLiteral("Café Crème"), 2},
                      {QStringLiteral("*"), QString(), 1}};
    ASSERT_TRUE(rules.save(nullptr));
    // The comparison is byte for byte, so a change in the writer's attribute order, white space,
    // line ends or encoding fails here even if the reader would still accept the file.
    EXPECT_EQ(readAll(rules.path), readAll(kData + QStringLiteral("/rows.vmt")));

    // A fresh object is loaded, so each value checked below must come from the file and not from
    // what was set before saving. The name is not a stored field here: "rows" matches the file
    // name rows.vmt without its extension.
    VMaterialTemplate back;
    ASSERT_TRUE(back.load(rules.path));
    EXPECT_EQ(back.mappings, rules.mappings);
    EXPECT_EQ(back.sourceType, 1);
    EXPECT_EQ(back.name(), QStringLiteral("rows"));
}

TEST(MaterialTemplateFile, ReaderCasesOfTheHandWrittenFile)
{
    VMaterialTemplate rules;
    ASSERT_TRUE(rules.load(kData + QStringLiteral("/reader.vmt")));
    // Rows must come back in file order. Flags 7, 2 and 3 are kept as read, so a row's flag is not
    // limited to 1 and 2 the way sourceType is; the other three rows end up with 1.
    const Rows expected = {{QStringLiteral("no flag"), QStringLiteral("A"), 1},
                           {QStringLiteral("flag four"), QStringLiteral("B"), 1},
                           {QStringLiteral("flag seven"), QStringLiteral("C"), 7},
                           {QStringLiteral("flag two"), QStringLiteral("D"), 2},
                           {QStringLiteral("flag text"), QStringLiteral("E"), 1},
                           {QStringLiteral("nested"), QStringLiteral("F"), 3}};
    EXPECT_EQ(rules.mappings, expected) << "rows without src or dst are skipped; nesting does not matter";
    EXPECT_EQ(rules.sourceType, 2) << "no default_mapping";
}

TEST(MaterialTemplateFile, DefaultMappingOtherThanOneOrTwoReadsAsMaterial)
{
    QTemporaryDir folder;
    const struct {
        const char* attribute;
        int expected;
    } cases[] = {{"default_mapping=\"1\"", 1}, {"default_mapping=\"2\"", 2},    {"default_mapping=\"3\"", 2},
                 {"default_mapping=\"0\"", 2}, {"default_mapping=\"part\"", 2}, {"", 2}};
    for (const auto& c : cases) {
        const QString path = folder.filePath(QStringLiteral("t.vmt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<mappings ") + c.attribute + "/>");
        // Closing flushes the buffered bytes; without it the load below could see an empty or
        // partial file. Each case rewrites the same path, so no case may depend on an earlier one.
        file.close();
        VMaterialTemplate rules;
        rules.sourceType = 1; // shows whether the reader set it
        ASSERT_TRUE(rules.load(path)) << c.attribute;
        // An attribute that is present overwrites the preset 1: "3" gives 2. Without the attribute
        // the reader leaves sourceType alone, so the preset 1 is expected instead of the table's
        // value.
        EXPECT_EQ(rules.sourceType, c.attribute[0] ? c.expected : 1) << c.attribute;
    }
}

TEST(MaterialTemplateFile, BrokenAndMissingFiles)
{
    QTemporaryDir folder;
    VMaterialTemplate missing;
    // The path is preset to a marker value so that a load which fails to open its file can be
    // shown to leave it untouched. The truncated file below behaves differently: it opens, so its
    // path is taken over although the load also returns false.
    missing.path = QStringLiteral("/kept");
    EXPECT_FALSE(missing.load(folder.filePath(QStringLiteral("none.vmt"))));
    EXPECT_EQ(missing.path, QStringLiteral("/kept")) << "nothing changes";

    const QString truncated = folder.filePath(QStringLiteral("cut.vmt"));
    QFile file(truncated);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text ends inside the second mapping's attributes. The first mapping is complete and has
    // no flag, so it is kept with flag 1, while the half-read row must not appear.
    file.write("<mappings default_mapping=\"1\"><mapping src=\"a\" dst=\"b\"/><mapping src=\"c\" d");
    file.close();
    VMaterialTemplate cut;
    EXPECT_FALSE(cut.load(truncated));
    EXPECT_EQ(cut.path, truncated);
    EXPECT_EQ(cut.mappings, (Rows{{QStringLiteral("a"), QStringLiteral("b"), 1}}))
        << "rows before the error stay";

    VMaterialTemplate unwritable;
    // The folder is fresh, so none of these parent folders exist. Saving is expected to report
    // failure here and not to create them.
    unwritable.path = folder.filePath(QStringLiteral("no/such/folder/x.vmt"));
    EXPECT_FALSE(unwritable.save(nullptr));
}

TEST(MaterialTemplateRows, AddingAndReplacingKeepOneCatchAllRowLast)
{
    // Each case loads the before rows into a new template, runs one edit and compares the sources
    // left. The first text names the case in a failure message.
    const struct {
        const char* what;
        Rows before;
        std::function<void(VMaterialTemplate&)> edit;
        std::vector<QString> after;
    } cases[] = {
        {"add before the catch-all",
         {{"A", "a", 2}, {"*", "d", 2}},
         [](VMaterialTemplate& t) { t.addMapping(QStringLiteral("B"), QStringLiteral("b")); },
         {"A", "B", "*"}},
        {"add without a catch-all",
         {{"A", "a", 2}},
         [](VMaterialTemplate& t) { t.addMapping(QStringLiteral("B"), QStringLiteral("b")); },
         {"A", "B"}},
        {"a second catch-all goes",
         {{"A", "a", 2}, {"*", "d", 2}},
         [](VMaterialTemplate& t) { t.addMapping(QStringLiteral("*"), QStringLiteral("x")); },
         {"A", "*"}},
        {"\"*\" typed as a source moves that row last",
         {{"A", "a", 1}, {"B", "b", 1}, {"*", "d", 2}},
         [](VMaterialTemplate& t) {
             // The arguments are the old src and dst, then the new ones. Row A becomes "*", the
             // former "*" row with dst "d" is dropped, and the changed row moves behind B, which
             // leaves B, *.
             t.replaceMapping(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("*"),
                              QStringLiteral("a"));
         },
         {"B", "*"}},
        {"replacing a missing catch-all adds one",
         {{"A", "a", 2}},
         [](VMaterialTemplate& t) {
             // No row matches the old pair ("*", empty), yet the call still has an effect: the new
             // catch-all is appended after A.
             t.replaceMapping(QStringLiteral("*"), QString(), QStringLiteral("*"), QStringLiteral("n"));
         },
         {"A", "*"}},
        {"replacing a row in place",
         {{"A", "a", 2}, {"B", "b", 2}, {"*", "d", 2}},
         [](VMaterialTemplate& t) {
             // An ordinary replacement keeps its index: C takes A's place at the front, and the
             // order is not rebuilt.
             t.replaceMapping(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("C"),
                              QStringLiteral("c"));
         },
         {"C", "B", "*"}},
    };
    for (const auto& c : cases) {
        VMaterialTemplate rules;
        rules.mappings = c.before;
        c.edit(rules);
        EXPECT_EQ(sources(rules), c.after) << c.what;
    }
}

TEST(MaterialTemplateRows, FlagsOfNewRowsAndOfTheMovedCatchAll)
{
    VMaterialTemplate rules;
    rules.sourceType = 1;
    rules.mappings = {{"A", "a", 1}, {"*", "d", 2}};
    // The returned row is the new B row, not the last one, because B is inserted ahead of the
    // catch-all. B takes flag 1 from sourceType, and the catch-all's flag changes from 2 to 1 in
    // the same call.
    const Row& added = rules.addMapping(QStringLiteral("B"), QStringLiteral("b"));
    EXPECT_EQ(added, (Row{"B", "b", 1}));
    EXPECT_EQ(rules.mappings.back(), (Row{"*", "d", 1})) << "the catch-all takes the source type";

    rules.sourceType = 4; // no kind of match: new rows match part names
    EXPECT_EQ(rules.addMapping(QStringLiteral("C"), QString()).flag, 1);

    VMaterialTemplate typed;
    typed.mappings = {{"A", "a", 1}, {"B", "b", 2}, {"*", "d", 2}};
    typed.replaceMapping(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("*"), QStringLiteral("a"));
    EXPECT_EQ(typed.mappings, (Rows{{"B", "b", 2}, {"*", "a", 1}})) << "the typed row keeps its flag";

    // Setting the type also rewrites the flags of existing rows: B goes from 2 to 1, and the
    // catch-all already has 1.
    typed.setSourceType(1);
    EXPECT_EQ(typed.mappings, (Rows{{"B", "b", 1}, {"*", "a", 1}}));
    typed.removeMapping(QStringLiteral("B"), QStringLiteral("x"));
    EXPECT_EQ(typed.mappings.size(), 2u) << "both texts must match";
    typed.removeMapping(QStringLiteral("B"), QStringLiteral("b"));
    EXPECT_EQ(typed.mappings, (Rows{{"*", "a", 1}}));
}

TEST(MaterialTemplateRows, EmptyMeansNoRowOrOneRowWithoutMaterial)
{
    VMaterialTemplate rules;
    EXPECT_TRUE(rules.isEmpty());
    rules.mappings = {{"*", "", 1}};
    EXPECT_TRUE(rules.isEmpty());
    rules.mappings = {{"*", "Gloss", 1}};
    EXPECT_FALSE(rules.isEmpty());
    // Two rows count as content even though neither names a material; a missing dst makes a
    // template empty only when it belongs to a single row.
    rules.mappings = {{"A", "", 1}, {"*", "", 1}};
    EXPECT_FALSE(rules.isEmpty());
}

TEST(MaterialTemplateRows, RowsFromTheSceneByMaterialAndByPart)
{
    // Original names as imported -> current names.
    const std::map<std::string, std::string> mapping = {
        {"Chrome", "Polished Chrome"}, {"Plastic", "Red Plastic"}, {"Wood", "Wood"}};
    // (material, part) of every part with a material: Wood is worn twice, Polished Chrome by none.
    const std::vector<std::pair<QString, QString>> parts = {
        {"Wood", "leg 2"}, {"Red Plastic", "Seat"}, {"Wood", "Leg 1"}, {"Steel", "Bolt"}};

    VMaterialTemplate byMaterial;
    // By material, each original name becomes src and its current name dst, in ascending order of
    // the originals. Steel is not in the map and gets no row. The third argument becomes the flag
    // of the new rows.
    EXPECT_EQ(byMaterial.populateFromScene(mapping, parts, 2), 3);
    EXPECT_EQ(byMaterial.mappings,
              (Rows{{"Chrome", "Polished Chrome", 2}, {"Plastic", "Red Plastic", 2}, {"Wood", "Wood", 2}}));

    VMaterialTemplate byPart;
    byPart.mappings = {{"*", "", 1}};
    // By part, Wood gives two rows, one for each part that wears it. No part wears Polished
    // Chrome, so that entry falls back to its original name, Chrome. Bolt gets no row because
    // Steel is not in the map. The result 5 equals the row count afterwards, the existing "*"
    // included.
    EXPECT_EQ(byPart.populateFromScene(mapping, parts, 1), 5);
    // The whole list is sorted, the catch-all too: "*" is 0x2A and comes before the letters, so it
    // stands first here. "L" (0x4C) and "S" (0x53) come before "l" (0x6C).
    EXPECT_EQ(byPart.mappings, (Rows{{"*", "", 1},
                                     {"Chrome", "Polished Chrome", 1},
                                     {"Leg 1", "Wood", 1},
                                     {"Seat", "Red Plastic", 1},
                                     {"leg 2", "Wood", 1}}))
        << "ascending code-unit order: upper case first";

    VMaterialTemplate none;
    EXPECT_EQ(none.populateFromScene({}, parts, 2), 0);
}

TEST(MaterialTemplateRows, NamesThatCouldLeaveTheTemplateFolderAreRefused)
{
    // Both kinds of slash are refused wherever they stand, as are the empty name and the two dot
    // names. Dots are otherwise allowed: "..hidden" is an ordinary folder name, not the parent
    // folder.
    for (const char* bad : {"", ".", "..", "a/b", "..\\up", "/abs"})
        EXPECT_FALSE(VMaterialTemplate::isSafeName(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"Lamp.A", "Red Paint", "..hidden", "a..b"})
        EXPECT_TRUE(VMaterialTemplate::isSafeName(QString::fromUtf8(good))) << good;
}

} // namespace
