// Where the configuration file lives, its frame, loading, saving and the file search.
#include "ConfigurationTestSupport.h"

#include "VCloudSettings.h"
#include "fuzz/VFuzzConfigurationFile.h"

#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace
{

TEST_F(ConfigurationTest, FirstStartWritesAFileWithEverySectionInOrder)
{
    // No save() is called in this test: making the context is what writes the file read below.
    auto config = make();
    EXPECT_EQ(config->resourceLocation, resources());
    EXPECT_EQ(config->resourceRootFolder, resources());
    EXPECT_EQ(config->filePath, configFile());
    EXPECT_EQ(config->pluginFolder, path(QStringLiteral("app/plugins")));

    const QByteArray xml = readFile(configFile());
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(xml.contains("<vistrel_configuration version=\"5.0.80\">"));
    // Pins the layout too: four spaces for each level, with the folders section first and its root
    // folder at the top.
    EXPECT_TRUE(xml.contains("\n    <folders>\n        <resource_root_folder>"));

    QXmlStreamReader reader(xml);
    QStringList sections;
    int depth = 0;
    // Collects the names of the elements right below the root. The root raises depth to 1, a
    // section to 2 and its keys to 3, and each end tag takes one off. The increment sits behind
    // the && and so runs for start tags only.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth == 2)
            sections << reader.name().toString();
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // atEnd() is also true after a parse error, so a broken file would end the loop early without
    // this check.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(sections, (QStringList{"folders", "userinterface", "misc", "network", "import", "plugins"}));

    EXPECT_TRUE(config->load());
}

// One row of the location test: what the system settings and the environment hold, and the folder
// that must come out.
struct LocationCase {
    const char* name;
    const char* installedResources; // "Resources" of the system settings; null for none
    const char* environment;        // VISTREL5 below the test folder; null for unset
    const char* expected;           // "@" stands for the test folder
};

TEST_F(ConfigurationTest, ResourceLocationFollowsSettingsThenEnvironment)
{
    // An installed path wins over the environment, as the row with both "@/P" and "@/F" shows. The
    // version folder is left off only for an installed path that already names it; an environment
    // path gets it even then, hence "Vistrel 5/Vistrel 5".
    const LocationCase cases[] = {
        {"environment folder gets the version folder", nullptr, "@/F", "@/F/Vistrel 5"},
        {"version folder is added even when already there", nullptr, "@/F/Vistrel 5",
         "@/F/Vistrel 5/Vistrel 5"},
        {"installed path naming the version is used as is", "@/P/Vistrel 5/lib", nullptr,
         "@/P/Vistrel 5/lib"},
        {"other installed path gets the version folder", "@/P", "@/F", "@/P/Vistrel 5"},
        // Never a relative folder in whatever folder the program started in.
        {"nothing set gives the user's data folder", nullptr, nullptr, "#/Tarvik/Vistrel 5"},
    };
    // Turns the short forms of the table into real paths: "@" into the test folder and "#" into
    // the user's data folder. Rows with a null text must not be passed in; the loop checks for
    // them first.
    const auto expand = [this](const char* text) {
        return QString::fromUtf8(text)
            .replace(QLatin1Char('@'), root.path())
            .replace(QLatin1Char('#'), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope matters: the settings object writes its changes out when it is
            // destroyed, before the context below is made. clear() removes what the previous row
            // stored.
            QSettings settings(QSettings::SystemScope, QStringLiteral("Tarvik"), QStringLiteral("Vistrel 5"));
            settings.clear();
            if (c.installedResources)
                settings.setValue(QStringLiteral("Resources"), expand(c.installedResources));
        }
        // The variable outlives a row, so a row without one has to unset it.
        if (c.environment)
            qputenv("VISTREL5", expand(c.environment).toUtf8());
        else
            qunsetenv("VISTREL5");

        // The location is checked straight after construction, without a load(), so each row needs
        // a context of its own.
        auto config = make();
        EXPECT_EQ(config->resourceLocation, expand(c.expected));
    }
}

TEST_F(ConfigurationTest, FileBesideTheProgramIsCopiedToTheResources)
{
    // Only the program's folder gets a file here. The context must then name the file in the
    // resources, and the 600 read from it, not the default 300, proves that the contents were
    // copied.
    const QString shipped = path(QStringLiteral("app/vistrel5.xml"));
    writeFile(shipped, document("<misc><render_dpi>600</render_dpi></misc>"));

    auto config = make();
    EXPECT_EQ(config->filePath, configFile());
    EXPECT_TRUE(config->load());
    EXPECT_EQ(config->renderDpi, 600);
}

TEST_F(ConfigurationTest, FileBesideTheProgramWinsOverTheResourcesCopy)
{
    writeFile(path(QStringLiteral("app/vistrel5.xml")),
              document("<misc><render_dpi>600</render_dpi></misc>"));
    // Both places hold a file, with different values, so the value read tells which one was used.
    writeFile(configFile(), document("<misc><render_dpi>72</render_dpi></misc>"));

    auto config = make();
    // Unlike the case with no copy in the resources, the file beside the program is now used where
    // it is.
    EXPECT_EQ(config->filePath, path(QStringLiteral("app/vistrel5.xml")));
    ASSERT_TRUE(config->load());
    EXPECT_EQ(config->renderDpi, 600);
    config->renderDpi = 150;
    ASSERT_TRUE(config->save());
    EXPECT_TRUE(readFile(path(QStringLiteral("app/vistrel5.xml"))).contains("<render_dpi>150</render_dpi>"));
    // The save went to the file in use; the copy in the resources keeps its 72.
    EXPECT_TRUE(readFile(configFile()).contains("<render_dpi>72</render_dpi>"));
}

TEST_F(ConfigurationTest, CutFileKeepsWhatWasReadBeforeTheCut)
{
    // Starts as true so that the false checked below must come from the load.
    bool loaded = true;
    auto config =
        loadFrom("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vistrel_configuration version=\"5.0.80\">\n"
                 "<folders><scene>/s</scene></folders>\n"
                 "<userinterface><default_width>1024</default_width><default_height>7",
                 &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(config->sceneFolder, QStringLiteral("/s"));
    EXPECT_EQ(config->defaultWidth, 1024);
    // The height was cut inside its text, so the 7 is not taken and the default 450 stays. The
    // width before it was complete and counts.
    EXPECT_EQ(config->defaultHeight, 450);
    // The cut comes before any misc section, so the resolution keeps its default.
    EXPECT_EQ(config->renderDpi, 300);

    // The next save repairs the file with what is in memory.
    ASSERT_TRUE(config->save());
    auto reloaded = make();
    EXPECT_TRUE(reloaded->load());
    EXPECT_EQ(reloaded->defaultWidth, 1024);
}

// One row of the load test: the whole file text, whether load() accepts it, and the resolution
// left afterwards. 300 is the default and means that nothing was taken.
struct LoadCase {
    const char* name;
    QByteArray xml;
    bool loads;
    int renderDpi; // after the load
};

TEST_F(ConfigurationTest, LoadAcceptsAnyFrameButNoBrokenXml)
{
    // The root's name and version do not matter, and a section is found even below an unknown
    // element. An empty text or a child element inside a value makes the load fail, while an
    // unknown key is passed over.
    const LoadCase cases[] = {
        {"empty file", "", false, 300},
        {"other root name and version",
         "<?xml version=\"1.0\"?><settings "
         "version=\"1.2.3\"><misc><render_dpi>10</render_dpi></misc></settings>",
         true, 10},
        {"section inside an unknown element",
         document("<extra><misc><render_dpi>20</render_dpi></misc></extra>"), true, 20},
        {"section twice, later wins",
         document("<misc><render_dpi>30</render_dpi></misc><misc><render_dpi>40</render_dpi></misc>"), true,
         40},
        {"value with a child element", document("<misc><render_dpi>5<x/></render_dpi></misc>"), false, 300},
        {"unknown keys are ignored",
         document("<misc><no_such_key>1</no_such_key><render_dpi>50</render_dpi></misc>"), true, 50},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so a load that never reports would fail
        // the check.
        bool loaded = !c.loads;
        auto config = loadFrom(c.xml, &loaded);
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(config->renderDpi, c.renderDpi);
    }
}

TEST_F(ConfigurationTest, RepeatedSectionsKeepTheEntriesOfBoth)
{
    // The recent files must exist, because loading drops entries whose file is gone.
    writeFile(path(QStringLiteral("a.vsf")), "x");
    writeFile(path(QStringLiteral("b.vsf")), "x");
    auto config =
        loadFrom(document("<folders><material>/m1</material></folders>"
                          "<userinterface><recentfile>" +
                          path(QStringLiteral("a.vsf")).toUtf8() +
                          "</recentfile></userinterface>"
                          "<folders><material>/m2</material></folders>"
                          "<userinterface><recentfile>" +
                          path(QStringLiteral("b.vsf")).toUtf8() + "</recentfile></userinterface>"));
    // A second section of the same name adds to the lists and does not start them afresh. The size
    // is asserted before the second entry is read.
    ASSERT_EQ(config->materialFolders.size(), 2);
    EXPECT_EQ(config->materialFolders[1].path, QStringLiteral("/m2"));
    EXPECT_EQ(config->recentFiles.size(), 2);
}

TEST_F(ConfigurationTest, MissingFileLoadsNothing)
{
    auto config = make();
    // The file is removed after make(), since making the context writes one.
    QFile::remove(configFile());
    // 1 is not the default, so a load that reset the values before failing would show.
    config->renderDpi = 1;
    EXPECT_FALSE(config->load());
    EXPECT_EQ(config->renderDpi, 1);
}

TEST_F(ConfigurationTest, FailedSaveReportsFalseAndKeepsTheOldFile)
{
    auto config = make();
    // A file standing where the file's folder should be made.
    QFile standing(path(QStringLiteral("standing")));
    // Opening and closing leaves an empty plain file, so no folder can be made under that name.
    ASSERT_TRUE(standing.open(QIODevice::WriteOnly));
    standing.close();
    config->filePath = path(QStringLiteral("standing/folder/vistrel5.xml"));
    EXPECT_FALSE(config->save());
    EXPECT_FALSE(QFile::exists(config->filePath));

    // A directory standing where the file should be: nothing can replace it.
    const QString blocked = path(QStringLiteral("blocked"));
    // The inner folder keeps the blocked one from being empty, and it must still be there after
    // the failed save.
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    config->filePath = blocked;
    EXPECT_FALSE(config->save());
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
}

// The first start makes the folder and writes the defaults into it.
TEST_F(ConfigurationTest, ResourceFolderMissingAtFirstStartIsMade)
{
    // Takes the folder away before the context is made, so construction has to make it again.
    QDir(resources()).removeRecursively();
    auto config = make();
    EXPECT_TRUE(QFile::exists(configFile()));
    EXPECT_TRUE(config->load());
}

TEST_F(ConfigurationTest, DestructorSavesOnlyTheCurrentVersionWhenAsked)
{
    {
        // The block ends the context's life before the file is read. There is no save() here, so
        // the 123 can only have been written by the destructor.
        VConfigurationContext config(5, path(QStringLiteral("app")));
        config.renderDpi = 123;
    }
    EXPECT_TRUE(readFile(configFile()).contains("<render_dpi>123</render_dpi>"));

    {
        VConfigurationContext config(5, path(QStringLiteral("app")));
        // With saving on exit turned off, the 456 is lost and the file keeps the 123 of the first
        // block.
        config.setSaveOnExit(false);
        config.renderDpi = 456;
    }
    EXPECT_TRUE(readFile(configFile()).contains("<render_dpi>123</render_dpi>"));

    // An older version reads its own variable and gets its own folder and file name: version 4
    // ends up at env/Vistrel 4/vistrel4.xml.
    qputenv("VISTREL4", path(QStringLiteral("env")).toUtf8());
    QDir().mkpath(path(QStringLiteral("env/Vistrel 4")));
    const QString olderFile = path(QStringLiteral("env/Vistrel 4/vistrel4.xml"));
    {
        VConfigurationContext config(4, path(QStringLiteral("app")));
        EXPECT_TRUE(QFile::exists(olderFile)); // first start of that version writes defaults
        config.renderDpi = 789;
    }
    qunsetenv("VISTREL4");
    // Saving on exit was not turned off for this context, yet its 789 is not written: the
    // destructor leaves the file of an older version alone.
    EXPECT_FALSE(readFile(olderFile).contains("<render_dpi>789</render_dpi>"));
}

// Records what the configuration asks of its cloud settings: the text it read, and how often it
// was told that the load was incomplete.
class RecordingCloudSettings : public VCloudSettings
{
  public:
    // readElementText() needs the reader on the section's start tag and leaves it on the end tag,
    // so the load can go on with what follows.
    void readSection(QXmlStreamReader& reader) override { token = reader.readElementText(); }
    void writeSection(QXmlStreamWriter& writer) override
    {
        writer.writeTextElement(QStringLiteral("loftbay"), QStringLiteral("written"));
    }
    bool isLoadComplete() override { return complete; }
    void loadIncomplete() override { ++followUps; }

    QString token;
    // Stays false in the test, so a load has to call loadIncomplete(), which followUps counts.
    bool complete = false;
    int followUps = 0;
};

TEST_F(ConfigurationTest, CloudSettingsKeepTheirOwnSection)
{
    auto config = make();
    writeFile(configFile(), document("<loftbay>read</loftbay>"));
    ASSERT_TRUE(config->load()); // absent plug-in: the section is passed over

    RecordingCloudSettings cloud;
    config->setCloudSettings(&cloud);
    ASSERT_TRUE(config->load());
    EXPECT_EQ(cloud.token, QStringLiteral("read"));
    EXPECT_EQ(cloud.followUps, 1);

    ASSERT_TRUE(config->save());
    const QByteArray xml = readFile(configFile());
    // The cloud section is written after the plug-ins, with the text from writeSection() and not
    // the one read before.
    EXPECT_GT(xml.indexOf("<loftbay>written</loftbay>"), xml.indexOf("</plugins>"));
    EXPECT_GT(xml.indexOf("<plugins"), 0);
}

TEST_F(ConfigurationTest, FindFileInTreePrefersDirectThenFirstSortedSubFolder)
{
    const auto touch = [this](const char* relative) { writeFile(path(QString::fromUtf8(relative)), "x"); };
    touch("tree/sky.hdr");
    touch("tree/a/sky.hdr");
    touch("tree/B/deep/deeper/studio.hdr");
    touch("tree/c/studio.hdr");

    // The name goes in as a bare file name and comes back as the full path when the search
    // succeeds. When it fails, the name is left as it was.
    QString name = QStringLiteral("sky.hdr");
    EXPECT_TRUE(VConfigurationContext::findFileInTree(name, path(QStringLiteral("tree"))));
    EXPECT_EQ(name, path(QStringLiteral("tree/sky.hdr")));

    // "B" sorts before "c" ignoring case, however deep its copy lies.
    name = QStringLiteral("studio.hdr");
    EXPECT_TRUE(VConfigurationContext::findFileInTree(name, path(QStringLiteral("tree"))));
    EXPECT_EQ(name, path(QStringLiteral("tree/B/deep/deeper/studio.hdr")));

    name = QStringLiteral("none.hdr");
    EXPECT_FALSE(VConfigurationContext::findFileInTree(name, path(QStringLiteral("tree"))));
    EXPECT_EQ(name, QStringLiteral("none.hdr"));

    // A link back up the tree must not send the search round for ever.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("tree")), path(QStringLiteral("tree/a/loop"))));
    // The name is still none.hdr from the failed search above, so no early match can end this one:
    // the whole tree, link included, has to be walked.
    EXPECT_FALSE(VConfigurationContext::findFileInTree(name, path(QStringLiteral("tree"))));
}

TEST_F(ConfigurationTest, EnvironmentImageIsFoundInTheFirstFolderHoldingIt)
{
    // The first folder lacks the image, the second has it in a sub-folder and the third has it
    // directly. The second must win: the order of the folders counts before the depth of the file.
    writeFile(path(QStringLiteral("env1/other.hdr")), "x");
    writeFile(path(QStringLiteral("env2/sub/Materials 2k.hdr")), "x");
    writeFile(path(QStringLiteral("env3/Materials 2k.hdr")), "x");
    auto config = make();
    config->environmentFolders = {{path(QStringLiteral("env1")), false, false},
                                  {path(QStringLiteral("env2")), false, false},
                                  {path(QStringLiteral("env3")), false, true}};

    // Only the file name of the stored path is looked for, so an image whose old folder is gone is
    // still found.
    EXPECT_EQ(config->locateEnvironmentImage(QStringLiteral("/gone/Materials 2k.hdr")),
              path(QStringLiteral("env2/sub/Materials 2k.hdr")));
    EXPECT_EQ(config->locateEnvironmentImage(QStringLiteral("Materials 2k.hdr")),
              path(QStringLiteral("env2/sub/Materials 2k.hdr")));
    // When no folder holds the image, the path comes back unchanged.
    EXPECT_EQ(config->locateEnvironmentImage(QStringLiteral("/gone/missing.hdr")),
              QStringLiteral("/gone/missing.hdr"));
}

// Every file the configuration file's fuzz target starts from or once found loads, and what
// is saved from a clean load loads again (the body checks).
TEST_F(ConfigurationTest, FuzzCorpusReplays)
{
    // The replay returns a count, and the lower limit keeps a corpus folder that is empty or not
    // found from passing as a success.
    EXPECT_GE(VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/configuration_file"),
                                  VFuzz::loadConfigurationFile),
              4);
}

} // namespace
