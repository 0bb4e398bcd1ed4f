// vistrel-scenetool on the scene-set scenes: the dump lines, exclusion by the active set,
// and a short script of edits with the undo top text after each step.
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace
{

// The status stays -1 unless the tool ended by itself, so a timeout, a failed start or a crash can
// pass neither a test that wants 0 nor one that wants 1. Most tests assert the status first, with
// the error text as the message, before they index into the lines.
struct ToolRun {
    int status = -1;
    QStringList lines;
    QString errors;
};

// Runs the built tool (bounded to a minute) and splits its standard output into lines.
ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    // Scene names such as "sets.bip" and the script path "../scripts/delete_undo.txt" are resolved
    // against this folder, so files made elsewhere have to be passed by absolute path.
    process.setWorkingDirectory(QStringLiteral(VISTREL_TEST_DATA));
    process.start(QStringLiteral(SCENETOOL), arguments);
    ToolRun run;
    // This is false for a tool that could not be started as well as for one that runs too long.
    // Both return the untouched result: status -1, no lines and no error text.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // The exit code only means something after a normal exit, so a crash is mapped to -1 and
    // cannot pass for the tool's own failure status 1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Blank lines are dropped here, so the fixed indices used by the tests count non-empty lines
    // only.
    run.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Builds one dump row in the exact form the tests compare, so line("  ", "group", "Body", 1, 0, 0,
// -1, 1) gives "  group: Body, mat=1, show=0, del=0, hide=0, objid=-1, flags=1". The three strings
// go in together, then each further arg() fills the lowest number left, so the order of those
// calls must follow the placeholders. Rows with del=1 cannot be built with it, as del=0 is fixed.
QString line(const char* indent, const char* type, const char* name, int material, int shown, int hidden,
             int objectId, int flags)
{
    return QStringLiteral("%1%2: %3, mat=%4, show=%5, del=0, hide=%6, objid=%7, flags=%8")
        .arg(QLatin1String(indent), QLatin1String(type), QLatin1String(name))
        .arg(material)
        .arg(shown)
        .arg(hidden)
        .arg(objectId)
        .arg(flags);
}

TEST(SceneTool, DumpOfTheSceneSetSceneExcludesEveryOtherFirstLevelGroup)
{
    const ToolRun run = runTool({QStringLiteral("sets.bip"), QStringLiteral("dump")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    // The whole standard output is compared, so one extra, missing or reordered line fails the
    // test. Variant A alone among the first-level groups keeps flags=0, and its two parts are the
    // instances=2 of the totals line. Parts below the excluded groups still read show=1 and
    // flags=0, since the exclusion is marked on the group row only.
    const QStringList expected = {
        QStringLiteral("> dump"),
        line("", "group", "root", -1, 1, 0, -1, 0),
        line("  ", "group", "Body", 1, 0, 0, -1, 1),
        line("    ", "instance", "Shell", 1, 1, 0, 5001, 0),
        line("    ", "instance", "Door", 1, 1, 0, 5002, 0),
        line("  ", "group", "Stand", 2, 0, 0, -1, 1),
        line("    ", "instance", "Foot", 2, 1, 0, 5003, 0),
        line("  ", "group", "Variant A", -1, 0, 0, -1, 0),
        line("    ", "instance", "Wing A", 1, 1, 0, 5004, 0),
        line("    ", "instance", "Tail A", 2, 1, 0, 5005, 0),
        line("  ", "group", "Variant B", 1, 0, 0, -1, 1),
        line("    ", "instance", "Wing B", 1, 1, 0, 5006, 0),
        // Groups outside the active set count nothing.
        QStringLiteral("polygons=4 instances=2 secondary=4 special=0"),
        QStringLiteral("selection: "),
        QStringLiteral("undo: "),
    };
    EXPECT_EQ(run.lines, expected);
}

TEST(SceneTool, WithoutAnActiveSetEveryFirstLevelGroupIsAModelWithARow)
{
    const ToolRun run = runTool({QStringLiteral("models.bip")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    // Twelve lines reach from the step line and the root row down to the part below Variant B,
    // which covers the highest index used here, 10.
    ASSERT_GE(run.lines.size(), 12);
    EXPECT_EQ(run.lines[2], line("  ", "group", "Body", 1, 1, 0, -1, 0));
    EXPECT_EQ(run.lines[5], line("  ", "group", "Stand", 2, 1, 0, -1, 0));
    EXPECT_EQ(run.lines[7], line("  ", "group", "Variant A", -1, 0, 0, -1, 1));
    EXPECT_EQ(run.lines[10], line("  ", "group", "Variant B", 1, 0, 0, -1, 1));
}

TEST(SceneTool, AScriptOfEditsReportsTheUndoTopAfterEachStep)
{
    const ToolRun run = runTool({QStringLiteral("models.bip"), QStringLiteral("hide"),
                                 QStringLiteral("Shell"), QStringLiteral("rename"), QStringLiteral("Foot"),
                                 QStringLiteral("Base"), QStringLiteral("select"), QStringLiteral("Door"),
                                 QStringLiteral("undo"), QStringLiteral("unhide")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    QStringList undoLines, selectionLines;
    for (const QString& l : run.lines) {
        if (l.startsWith(QLatin1String("undo: ")))
            undoLines << l;
        if (l.startsWith(QLatin1String("selection: ")))
            selectionLines << l;
    }
    // There is one entry per step: hide, rename, select, undo, unhide. Select leaves "Rename" on
    // top, so selecting is not an undoable edit. Undo uncovers the hide again, and after unhide
    // the undo text is empty.
    EXPECT_EQ(undoLines,
              (QStringList{"undo: Node hide", "undo: Rename", "undo: Rename", "undo: Node hide", "undo: "}));
    // Index 2 is the select step. Door was asked for, but the selection names Body, the
    // first-level group that holds it.
    EXPECT_EQ(selectionLines.at(2), QStringLiteral("selection: Body")) << "a part selects its model";
    // Hiding changes only the hide field, so the row keeps show=1.
    EXPECT_TRUE(run.lines.contains(line("    ", "instance", "Shell", 1, 1, 1, 5001, 0)));
    EXPECT_TRUE(run.lines.contains(line("    ", "instance", "Base", 2, 1, 0, 5003, 0)));
    // After undo the rename is gone; after unhide the shell shows again.
    EXPECT_EQ(run.lines.last(), QStringLiteral("undo: "));
    // A regular expression given to lastIndexOf must match the whole string, hence the trailing
    // ".*". The last match is the row from the final dump, after unhide.
    const int lastShell =
        int(run.lines.lastIndexOf(QRegularExpression(QStringLiteral("^    instance: Shell.*"))));
    ASSERT_GE(lastShell, 0);
    EXPECT_EQ(run.lines[lastShell], line("    ", "instance", "Shell", 1, 1, 0, 5001, 0));
    // Of the five steps, the part is called Base after rename and select, and Foot after hide,
    // undo and unhide, which makes three rows.
    EXPECT_EQ(run.lines.filter(QStringLiteral("instance: Foot")).size(), 3)
        << "dump, hide, and after the undo";
}

// The lines dump-shader printed after each "> dump-shader" step.
QList<QStringList> shaderDumps(const QStringList& lines)
{
    QList<QStringList> dumps;
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1String("> "))) {
            // Any other step line ends the current block. A dump-shader step opens a new list even
            // if nothing follows it, so the result has one entry per such step, in order, and
            // last() below is never called on an empty list.
            inside = l == QLatin1String("> dump-shader");
            if (inside)
                dumps.append(QStringList());
            continue;
        }
        // Each step also prints the scene rows, totals, selection and undo lines. They are told
        // apart by their text alone, so a shader line containing ", mat=" would be dropped too.
        if (inside && !l.contains(QLatin1String(", mat=")) && !l.startsWith(QLatin1String("polygons=")) &&
            !l.startsWith(QLatin1String("selection:")) && !l.startsWith(QLatin1String("undo:")))
            dumps.last() << l;
    }
    return dumps;
}

TEST(SceneTool, ALabelMakesTheMaterialACompositeAndUndoTakesItBack)
{
    const ToolRun run =
        runTool({"mat.bip", "material", "3", "add-label", "dump-shader", "undo", "dump-shader"});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.lines.contains(QStringLiteral("material 3 \"Sticker Base\" base tvk_plastic")));
    const QList<QStringList> dumps = shaderDumps(run.lines);
    ASSERT_EQ(dumps.size(), 2);
    // The first dump comes after add-label: the label is the upper entry, shaders[0], and the
    // former tvk_plastic has moved unchanged into shaders[1]. The second dump, after undo, must be
    // the bare tvk_plastic again.
    EXPECT_EQ(dumps[0],
              (QStringList{
                  "tvk_composite \"opacity_map\"=0",
                  "  shaders[0]: tvk_advanced \"use_diffuse_map_alpha\"=0 \"opacity_mode\"=0",
                  "    diffuse: texture_rgba \"texture\"=\"label.png\" \"scale_u\"=1 \"disabled\"=0",
                  "  shaders[1]: tvk_plastic",
              }));
    EXPECT_EQ(dumps[1], QStringList{"tvk_plastic"});
    EXPECT_TRUE(run.lines.contains(QStringLiteral("undo: Material change")));
}

TEST(SceneTool, AGroundPlaneIsAddedAsItsOwnGroup)
{
    const ToolRun run = runTool({"mat.bip", "ground", "500"});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    // Two leading spaces put the group directly below the root, and its part has to follow on the
    // very next row.
    const int group =
        int(run.lines.indexOf(QRegularExpression(QStringLiteral("^  group: Ground plane, .*"))));
    ASSERT_GE(group, 0);
    EXPECT_TRUE(run.lines.at(group + 1).startsWith(QLatin1String("    instance: Ground plane, mat=")));
    EXPECT_EQ(runTool({"mat.bip", "ground", "0"}).lines.filter(QStringLiteral("Ground plane")).size(), 0);
}

TEST(SceneTool, MaterialStepsWithoutAMaterialOrWithAnUnknownShaderFail)
{
    // The same add-label succeeds after a "material 3" step in the label test, so here it is the
    // missing choice of material that must end in status 1.
    EXPECT_EQ(runTool({"mat.bip", "add-label"}).status, 1);
    EXPECT_EQ(runTool({"mat.bip", "material", "99"}).status, 1);
    EXPECT_EQ(runTool({"mat.bip", "material", "1", "set-shader", "tvk_nothing"}).status, 1);
}

TEST(SceneTool, DeletingTheOnlyPartMarksItsGroupChainAndUndoRestoresTheTotal)
{
    const ToolRun run = runTool(
        {QStringLiteral("groups.bip"), QStringLiteral("run"), QStringLiteral("../scripts/delete_undo.txt")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    // Returns the rows of one node over all dumps, in output order, so rows[0] is from the first
    // dump. The comma after the name keeps longer names with the same beginning out. The name goes
    // into the pattern unescaped, so it must hold no special characters.
    auto rowsOf = [&](const char* name) {
        return run.lines.filter(QRegularExpression(QStringLiteral("^ *\\w+: %1,").arg(QLatin1String(name))));
    };
    // One dump after the delete, one after the undo.
    for (const char* name : {"Outer", "Inner", "Only"}) {
        const QStringList rows = rowsOf(name);
        ASSERT_EQ(rows.size(), 2) << name;
        EXPECT_TRUE(rows[0].contains(QLatin1String("del=1"))) << rows[0].toStdString();
        EXPECT_TRUE(rows[1].contains(QLatin1String("del=0"))) << rows[1].toStdString();
    }
    for (const char* name : {"Model", "Pair", "Left"})
        for (const QString& row : rowsOf(name))
            EXPECT_TRUE(row.contains(QLatin1String("del=0"))) << row.toStdString();
    const QStringList totals = run.lines.filter(QRegularExpression(QStringLiteral("^polygons=")));
    ASSERT_EQ(totals.size(), 2);
    // The space after the number stops 5 from matching 50 or more. The deleted part accounts for
    // the 2 polygons that come back with the undo.
    EXPECT_TRUE(totals[0].startsWith(QLatin1String("polygons=5 "))) << "3 + 2 left of 7";
    EXPECT_TRUE(totals[1].startsWith(QLatin1String("polygons=7 ")));
    EXPECT_EQ(
        runTool({QStringLiteral("groups.bip"), QStringLiteral("run"), QStringLiteral("no-such-script.txt")})
            .status,
        1);
}

TEST(SceneTool, StandardViewsOfTheCubeAndAFocalLengthOf35)
{
    const ToolRun run = runTool(
        {QStringLiteral("cube.bip"), QStringLiteral("views"), QStringLiteral("focal"), QStringLiteral("35")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    // The cube spans -1..1: every view stands 1.5 diagonals (3 sqrt 3) from its centre.
    const QString reach = QString::number(3.0 * std::sqrt(3.0), 'g', 6);
    // Each direction is the opposite of the position, so every view looks at the origin. Top and
    // Bottom look along the y axis and therefore need an up vector on z.
    const QStringList expected = {
        QStringLiteral("Front: position (0, 0, %1) direction (0, 0, -1) up (0, 1, 0) fov 45").arg(reach),
        QStringLiteral("Back: position (0, 0, -%1) direction (0, 0, 1) up (0, 1, 0) fov 45").arg(reach),
        QStringLiteral("Left: position (-%1, 0, 0) direction (1, 0, 0) up (0, 1, 0) fov 45").arg(reach),
        QStringLiteral("Right: position (%1, 0, 0) direction (-1, 0, 0) up (0, 1, 0) fov 45").arg(reach),
        QStringLiteral("Top: position (0, %1, 0) direction (0, -1, 0) up (0, 0, -1) fov 45").arg(reach),
        QStringLiteral("Bottom: position (0, -%1, 0) direction (0, 1, 0) up (0, 0, 1) fov 45").arg(reach),
    };
    for (const QString& view : expected)
        EXPECT_TRUE(run.lines.contains(view)) << view.toStdString();
    // 2 atan(18 / 35) in degrees.
    const QString fov = QString::number(2.0 * std::atan(18.0 / 35.0) * 180.0 / M_PI, 'g', 6);
    // Pins the formula itself to a known figure: atan(18 / 35) is about 27.2161 degrees, doubled
    // 54.4322.
    EXPECT_EQ(fov, QStringLiteral("54.4322"));
    // value(0) gives an empty string when no camera line was printed, so that case fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(run.lines.filter(QStringLiteral("camera: ")).value(0).section(QStringLiteral(" fov "), 1), fov);
    EXPECT_EQ(runTool({QStringLiteral("cube.bip"), QStringLiteral("focal"), QStringLiteral("-3")}).status, 1);
}

// A template made here: "Red*" by material name to "Gloss Red", whose material file lies in
// the template's folder. Only Part 1 wears a material whose name starts with "Red".
TEST(SceneTool, ATemplateGivesTheMatchingPartsAClonedMaterialInOneUndoStep)
{
    // The folder is deleted with this object, so it has to live until the last run below. Its
    // absolute path also keeps the rules reachable from the tool's own working directory.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Red Paint")));
    const QString rules = folder.filePath(QStringLiteral("Red Paint/Red Paint.vmt"));
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The second rule matches every name but has an empty target, and the checks below expect the
    // remaining parts to keep their materials.
    file.write("<mappings default_mapping=\"2\"><mapping src=\"Red*\" dst=\"Gloss Red\" flag=\"2\"/>"
               "<mapping src=\"*\" dst=\"\" flag=\"2\"/></mappings>");
    // Closing flushes the rules to disk before the tool, a separate process, reads them.
    file.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/templates/Gloss Red.mtl"),
                            folder.filePath(QStringLiteral("Red Paint/Gloss Red.mtl"))));

    const ToolRun run = runTool({QStringLiteral("mat.bip"), QStringLiteral("template"), rules,
                                 QStringLiteral("dump"), QStringLiteral("undo")});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const qsizetype step = run.lines.indexOf(QStringLiteral("> template ") + rules);
    ASSERT_GE(step, 0);
    // The template step reports each changed part directly below its step line, so the line after
    // this one shows whether a second part was changed.
    EXPECT_EQ(run.lines.at(step + 1), QStringLiteral("Part 1: Gloss Red #1"));
    EXPECT_FALSE(run.lines.at(step + 2).startsWith(QLatin1String("Part "))) << "no other part changed";
    QStringList undoLines;
    for (const QString& l : run.lines)
        if (l.startsWith(QLatin1String("undo: ")))
            undoLines << l;
    // One line each for template, dump and undo. An empty undo text after a single undo shows that
    // the template left just one entry on the stack.
    ASSERT_EQ(undoLines.size(), 3);
    EXPECT_NE(undoLines.at(0), QStringLiteral("undo: ")) << "the template is on the undo stack";
    EXPECT_EQ(undoLines.at(2), QStringLiteral("undo: ")) << "and it goes in one step";
    const int lastPart =
        int(run.lines.lastIndexOf(QRegularExpression(QStringLiteral("^ *instance: Part 1,.*"))));
    ASSERT_GE(lastPart, 0);
    // The commas around the field keep mat=1 from matching mat=10.
    EXPECT_TRUE(run.lines.at(lastPart).contains(QLatin1String(", mat=1,")))
        << run.lines.at(lastPart).toStdString();

    EXPECT_EQ(runTool({QStringLiteral("mat.bip"), QStringLiteral("template"),
                       folder.filePath(QStringLiteral("none.vmt"))})
                  .status,
              1);
}

// The tool announces the version of this build, as every program of it does.
TEST(SceneTool, AnnouncesTheVersionOfThisBuild)
{
    const ToolRun run = runTool({QStringLiteral("models.bip")});
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    // The banner may come on either stream. In the error text it can stand anywhere, while on
    // standard output it must be a whole line.
    EXPECT_TRUE(run.errors.contains(QLatin1String("Vistrel [64 bit] v" VISTREL_PROJECT_VERSION)) ||
                run.lines.contains(QLatin1String("Vistrel [64 bit] v" VISTREL_PROJECT_VERSION)))
        << run.errors.toStdString();
}

TEST(SceneTool, UnknownOperationsAndMissingScenesFail)
{
    EXPECT_EQ(runTool({QStringLiteral("models.bip"), QStringLiteral("explode")}).status, 1);
    EXPECT_EQ(
        runTool({QStringLiteral("models.bip"), QStringLiteral("hide"), QStringLiteral("Nobody")}).status, 1);
    // Rename needs a node and a new name, so a script that ends after the node must fail.
    EXPECT_EQ(
        runTool({QStringLiteral("models.bip"), QStringLiteral("rename"), QStringLiteral("Shell")}).status, 1);
    EXPECT_EQ(runTool({QStringLiteral("no-such-scene.bip")}).status, 1);
}

} // namespace
