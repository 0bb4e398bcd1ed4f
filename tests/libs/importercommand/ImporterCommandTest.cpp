// The importer programs' command line, both ways: each kind's list as written out by hand,
// read back into the same record; lists from earlier callers; and what a program refuses.
#include "VImporterCommand.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace
{

using Kind = VImporterCommand::Kind;
using Problem = VImporterCommand::Problem;
// The escape gives a backslash followed by the letter n, two characters and not a line feed. Each
// accepted list starts with exactly this text; "-TarvikBIP" alone is refused as a Shape problem
// further down.
const std::string kMarker = "-TarvikBIP *\\n";

// Compares field by field, so a field added to the record must be added here too, or losing it on
// the way through the list would go unnoticed. Quality is compared exactly: "0.350000" reads back
// as the same double as the literal 0.35.
bool sameRecord(const VImporterCommand& a, const VImporterCommand& b)
{
    return a.kind == b.kind && a.model == b.model && a.output == b.output && a.quality == b.quality &&
           a.accurateTessellation == b.accurateTessellation && a.animationFile == b.animationFile &&
           a.includeNurbs == b.includeNurbs && a.groupBy == b.groupBy &&
           a.separateMaterials == b.separateMaterials && a.keepParts == b.keepParts &&
           a.computeNormals == b.computeNormals && a.groupByObjects == b.groupByObjects;
}

// Every switch of the record set away from its default, so a switch put at a wrong position or
// left out shows.
VImporterCommand fullRecord(Kind kind)
{
    VImporterCommand c;
    c.kind = kind;
    // Blanks and quotes in the path show that it travels as one list element, without quoting or
    // escaping.
    c.model = "/models/my \"best\" part.stp";
    c.output = "-";
    c.quality = 0.35;
    c.accurateTessellation = true;
    c.animationFile = "/anim folder/take 1.fra";
    c.includeNurbs = true;
    // The highest grouping that is accepted: "3" and "-1" are refused as values further down.
    c.groupBy = 2;
    c.separateMaterials = true;
    c.keepParts = true;
    c.computeNormals = true;
    // This switch is true by default, so false is the value that shows whether it was carried
    // over.
    c.groupByObjects = false;
    return c;
}

// What a program of the kind keeps of a full record: the switches of other kinds stay at
// their defaults.
VImporterCommand keptOf(const VImporterCommand& full)
{
    // Starts from a default record, so whatever the switch below does not copy must come back from
    // parse at its default. A new switch of a kind needs a line in its case here and an element in
    // the expected list of the round trip.
    VImporterCommand kept;
    kept.kind = full.kind;
    kept.model = full.model;
    kept.output = full.output;
    kept.quality = full.quality;
    switch (full.kind) {
    case Kind::Cad:
        kept.accurateTessellation = full.accurateTessellation;
        kept.animationFile = full.animationFile;
        kept.includeNurbs = full.includeNurbs;
        break;
    case Kind::Obj:
        kept.computeNormals = full.computeNormals;
        kept.keepParts = full.keepParts;
        kept.groupByObjects = full.groupByObjects;
        break;
    case Kind::Alias:
        kept.groupBy = full.groupBy;
        kept.accurateTessellation = full.accurateTessellation;
        kept.separateMaterials = full.separateMaterials;
        kept.keepParts = full.keepParts;
        kept.includeNurbs = full.includeNurbs;
        break;
    case Kind::Rhino:
        kept.includeNurbs = full.includeNurbs;
        break;
    case Kind::Mesh:
        break;
    }
    return kept;
}

} // namespace

TEST(ImporterCommand, EachKindWritesItsSwitchesInOrderAndReadsThemBack)
{
    const std::string model = "/models/my \"best\" part.stp";
    const std::string animation = "/anim folder/take 1.fra";
    const struct {
        Kind kind;
        // The first four elements are the same for each kind, quality with six decimals; the
        // kind's own switches follow. For Cad these are accurate tessellation "1", the animation
        // path and NURBS "1". The closing "0" of Obj is groupByObjects, the one switch the full
        // record sets to false.
        std::vector<std::string> expected;
    } cases[] = {
        {Kind::Mesh, {kMarker, model, "-", "0.350000"}},
        {Kind::Cad, {kMarker, model, "-", "0.350000", "1", animation, "1"}},
        {Kind::Obj, {kMarker, model, "-", "0.350000", "1", "1", "0"}},
        {Kind::Alias, {kMarker, model, "-", "0.350000", "2", "1", "1", "1", "1"}},
        {Kind::Rhino, {kMarker, model, "-", "0.350000", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const VImporterCommand full = fullRecord(c.kind);
        const std::vector<std::string> list = full.arguments();
        EXPECT_EQ(list, c.expected);
        VImporterCommand read;
        std::string error;
        ASSERT_EQ(VImporterCommand::parse(list, c.kind, read, error), Problem::None) << error;
        // Compared with the reduced record, since the list has no place for the switches of other
        // kinds: a Mesh list drops the animation file, for example.
        EXPECT_TRUE(sameRecord(read, keptOf(full)));
    }
}

TEST(ImporterCommand, NumbersAreWrittenAndReadWithAPointWhateverTheLocale)
{
    // A locale with a decimal comma, as the application runs under one.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
    VImporterCommand command;
    command.output = "/tmp/out.bip";
    command.quality = 0.2;
    // Written while the comma locale is active, where printf-style formatting would give
    // "0,200000".
    const std::vector<std::string> list = command.arguments();
    // Reset before the checks, so the comma locale does not reach later tests in this process even
    // if a check fails.
    std::setlocale(LC_ALL, "C");
    // The position constants are one higher than the index in the list: quality is at index 3,
    // output at index 2.
    EXPECT_EQ(list[VImporterCommand::kQualityPosition - 1], "0.200000");
    EXPECT_EQ(list[VImporterCommand::kOutputPosition - 1], "/tmp/out.bip");
}

TEST(ImporterCommand, ListsOfEarlierCallersStillRead)
{
    struct Case {
        std::vector<std::string> list;
        Kind kind;
        double quality;
        // In the six-element Obj lists the quality slot decides this too: "0" reads as quality 0.0
        // and no grouping, "1" as 1.0 and grouping. The sixth element is keepParts.
        bool groupByObjects;
        bool keepParts;
    };
    const Case cases[] = {
        // OBJ's grouping in the quality slot, no grouping switch.
        {{kMarker, "a.obj", "-", "0", "1", "1"}, Kind::Obj, 0.0, false, true},
        {{kMarker, "a.obj", "-", "1", "0", "0"}, Kind::Obj, 1.0, true, false},
        // Only the fixed four: every switch keeps its default.
        {{kMarker, "a.obj", "-", "0.5"}, Kind::Obj, 0.5, true, false},
        {{kMarker, "a.stp", "out.bip", "0.2"}, Kind::Cad, 0.2, true, false},
        // Positions after the layout are left alone.
        {{kMarker, "a.stl", "-", "0.2", "1", "extra"}, Kind::Mesh, 0.2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list[1] + " " + c.list[3]);
        VImporterCommand read;
        std::string error;
        ASSERT_EQ(VImporterCommand::parse(c.list, c.kind, read, error), Problem::None) << error;
        // Exact comparison holds because the text "0.2" and the literal 0.2 round to the same
        // double.
        EXPECT_EQ(read.quality, c.quality);
        EXPECT_EQ(read.groupByObjects, c.groupByObjects);
        EXPECT_EQ(read.keepParts, c.keepParts);
    }
}

TEST(ImporterCommand, BadShapesAndValuesAreRefusedWithTheReason)
{
    const struct {
        std::vector<std::string> list;
        Kind kind;
        // Shape stands for a list of fewer than four elements or with another marker, Value for an
        // element whose text is not acceptable at its position, such as "1e400", which is beyond
        // the range of a double.
        Problem problem;
        std::string reason; // part of the message
    } cases[] = {
        {{kMarker, "a.stp", "-"}, Kind::Cad, Problem::Shape, "MODEL OUTPUT"},
        {{"-TarvikBIP", "a.stp", "-", "0.2"}, Kind::Cad, Problem::Shape, "MODEL OUTPUT"},
        {{kMarker, "a.stp", "-", "nan"}, Kind::Cad, Problem::Value, "\"nan\""},
        {{kMarker, "a.stp", "-", "NaN"}, Kind::Cad, Problem::Value, "\"NaN\""},
        {{kMarker, "a.stp", "-", "inf"}, Kind::Cad, Problem::Value, "\"inf\""},
        {{kMarker, "a.stp", "-", "-infinity"}, Kind::Cad, Problem::Value, "\"-infinity\""},
        {{kMarker, "a.stp", "-", "1e400"}, Kind::Cad, Problem::Value, "\"1e400\""},
        {{kMarker, "a.stp", "-", "1.5"}, Kind::Cad, Problem::Value, "from 0 to 1"},
        {{kMarker, "a.stp", "-", "-0.1"}, Kind::Cad, Problem::Value, "from 0 to 1"},
        {{kMarker, "a.stp", "-", "0.2x"}, Kind::Cad, Problem::Value, "\"0.2x\""},
        {{kMarker, "a.stp", "-", ""}, Kind::Cad, Problem::Value, "tessellation quality"},
        {{kMarker, "a.stp", "-", "0.2", "2"}, Kind::Cad, Problem::Value, "accurate tessellation"},
        {{kMarker, "a.stp", "-", "0.2", "1", "", "yes"}, Kind::Cad, Problem::Value, "NURBS"},
        {{kMarker, "a.wire", "-", "0.2", "3"}, Kind::Alias, Problem::Value, "group by value \"3\""},
        {{kMarker, "a.wire", "-", "0.2", "-1"}, Kind::Alias, Problem::Value, "group by value \"-1\""},
        {{kMarker, "a.obj", "-", "0.2", "1", "1", "nan"}, Kind::Obj, Problem::Value, "group by objects"},
    };
    for (const auto& c : cases) {
        // In the Value cases the last element is the refused text, so it names the case; the
        // three-element list is named by its marker.
        SCOPED_TRACE(c.list.size() > 3 ? c.list.back() : c.list.front());
        VImporterCommand read;
        std::string error;
        EXPECT_EQ(VImporterCommand::parse(c.list, c.kind, read, error), c.problem);
        // The reason is never empty, so a refusal that leaves the message empty fails here as
        // well.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
