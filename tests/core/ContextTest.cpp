// The application context: start-up order, the cloud-sharing plug-in checks, the language
// table, default import options, style sheet and library folders.
#include "ContextTestSupport.h"
#include "VCameraContext.h"
#include "VColorManagement.h"
#include "VImport_parm.h"
#include "VLibraryContext.h"
#include "VLogContext.h"
#include "VMaterialTemplateManager.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace
{

// The test directory macro has to expand to a string literal, since it is joined to the rest of
// the pattern at compile time. "v45" gives the folder ending in "/loftbay_v45".
QString pluginFolder(const char* variant)
{
    return QStringLiteral(LOFTBAY_TEST_DIR "/loftbay_%1").arg(QLatin1String(variant));
}

} // namespace

TEST_F(ContextTest, PluginFailuresEndStartUpBeforeTheConfigurationIsRead)
{
    struct Case {
        QString folder;
        QString message;
    };
    const QString missing = scratchPath(QStringLiteral("nowhere"));
    // The cases follow the order of the checks: the library is missing, it loads but has the wrong
    // version, and it has an accepted version but hands back no context.
    const std::vector<Case> cases = {
        {missing, QStringLiteral("Could not find Loft Bay DLL!\nShould be at %1/libloftbay.so").arg(missing)},
        {pluginFolder("v45"),
         QStringLiteral("Incompatible version of Loft Bay DLL!\n\nGot version 45 but needed version 46.")},
        {pluginFolder("null"), QStringLiteral("Could not initialize Loft Bay context from DLL!")},
    };
    for (const Case& c : cases) {
        // A start-up that broke off halfway leaves a half-built context, so every case begins with
        // a new instance. The fixture's own pointer has to be replaced too, as the old object is
        // gone.
        VContext::destroyInstance();
        context = VContext::instance();
        context->setApplicationFolder(c.folder);
        services.messages.clear();
        // In the tests the exit arrives as an ExitCalled exception, so initialize() must not
        // return. If it does, the next line reports the failure, which would otherwise go
        // unnoticed.
        try {
            context->initialize();
            ADD_FAILURE() << "start-up went on with " << c.folder.toStdString();
        } catch (const ExitCalled& exit) {
            EXPECT_EQ(exit.code, -1);
        }
        ASSERT_EQ(services.messages.size(), 1u) << c.folder.toStdString();
        EXPECT_EQ(services.messages[0].title, QString());
        EXPECT_EQ(services.messages[0].text, c.message);
        // This counter is not reset between the cases, so zero holds for all the start-ups so far.
        EXPECT_EQ(services.configurationsMade, 0);
        EXPECT_EQ(context->renderContext(), nullptr);
    }
}

TEST_F(ContextTest, InitializeBuildsThePartsAroundTheConfiguration)
{
    // The style sheet is a real file because the configuration names only its path. It must be
    // closed before initialize() so that its text has reached the disk.
    QFile sheet(scratchPath(QStringLiteral("look.style")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("QWidget { color: red; }");
    sheet.close();
    services.config.stylesheet = sheet.fileName();
    services.config.enableColorManagement = true;
    // Colour management is switched on with a profile that does not exist. It must stay enabled,
    // just without a profile, and no message may appear.
    services.config.iccColorProfile = scratchPath(QStringLiteral("missing.icc"));
    services.config.navigation.undoCameraMovements = true;
    services.config.navigation.spaceNavigatorSensitivity = 0.75f;

    context->initialize();

    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(services.configurationsMade, 1);
    EXPECT_EQ(services.configurationVersion, 5);
    ASSERT_NE(services.cloudPlugin, nullptr);
    EXPECT_EQ(services.cloudPlugin, context->cloudPlugin());
    EXPECT_NE(context->log(), nullptr);
    EXPECT_NE(context->renderContext(), nullptr);
    ASSERT_NE(context->camera(), nullptr);
    EXPECT_TRUE(context->camera()->navigationOptions().undoCameraMovements);
    // An exact comparison works here because 0.75 has an exact float representation.
    EXPECT_EQ(context->camera()->navigationOptions().spaceNavigatorSensitivity, 0.75f);
    EXPECT_NE(context->undo(), nullptr);
    EXPECT_NE(context->sceneManager(), nullptr);
    ASSERT_NE(context->colorManagement(), nullptr);
    EXPECT_TRUE(context->colorManagement()->isEnabled());
    EXPECT_FALSE(context->colorManagement()->hasProfile()) << "a missing profile is silent";
    EXPECT_EQ(services.styleSheet, QStringLiteral("QWidget { color: red; }"));

    // A second call builds nothing again.
    VRenderContext* render = context->renderContext();
    context->initialize();
    // The same pointer and an unchanged count show that the second call neither replaced the parts
    // nor read the configuration again.
    EXPECT_EQ(context->renderContext(), render);
    EXPECT_EQ(services.configurationsMade, 1);
}

TEST_F(ContextTest, DefaultImportOptions)
{
    context->initialize();
    const VImport_parm* parm = context->defaultImportOptions();
    ASSERT_NE(parm, nullptr);
    // The comparison below is made byte by byte, so even a negative zero in the matrix would fail
    // it.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(parm->transform, identity, sizeof identity), 0);
    EXPECT_EQ(parm->file, nullptr);
    EXPECT_FLOAT_EQ(parm->tessellation, 0.2f);
    EXPECT_EQ(parm->up_axis, 1);
    EXPECT_EQ(parm->group_by, 0);
    EXPECT_EQ(parm->size_mode, 0);
    EXPECT_EQ(parm->unit_scale, 0.0f);
    // The switches in record order: on, on, on, off, on, off, on, on, on, off, on, off, on,
    // off, off, on, and every later one off.
    const bool switches[] = {parm->new_scene,
                             parm->center,
                             parm->snap_to_ground,
                             parm->prefer_last_scale,
                             parm->keep_scene,
                             parm->retain_materials,
                             parm->adjust_camera,
                             parm->adjust_environment,
                             parm->keep_parts,
                             parm->separate_materials,
                             parm->new_importer,
                             parm->group_by_objects,
                             parm->accurate_tessellation,
                             parm->include_nurbs,
                             parm->merge_objects,
                             parm->merge_parts,
                             parm->import_cameras,
                             parm->open_scene,
                             parm->live_link,
                             parm->running,
                             parm->update_geometry,
                             parm->take_scene_options,
                             parm->compute_normals,
                             parm->use_animation_file};
    const bool expected[] = {1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // Both arrays hold bool, so equal sizes mean equal lengths. A switch added to one list without
    // the other stops the build, and the loop below can't run past the end.
    static_assert(sizeof switches == sizeof expected);
    for (size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(switches[i], expected[i]) << "switch " << i;
    // The animation file is a character array inside the record, unlike the file pointer above, so
    // "none" is an empty string and not a null pointer.
    EXPECT_EQ(parm->animation_file[0], '\0');
}

TEST_F(ContextTest, LanguageTable)
{
    context->buildLanguageTable();
    const QVector<LanguageEntry>& table = context->languages();
    // The size is asserted, not merely expected, because the checks below index the table
    // directly. They rely on the order of the keys: 2 is English and 10 is traditional Chinese.
    ASSERT_EQ(table.size(), 11);
    const QStringList keys = {"chinese",
                              "czech",
                              "english",
                              "french",
                              "german",
                              "italian",
                              "japanese",
                              "korean",
                              "polish",
                              "spanish",
                              "traditional_chinese"};
    for (int i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].key, keys[i]);
    EXPECT_EQ(table[2].englishName, QStringLiteral("English"));
    // English needs no translation files, so both names stay empty, and this entry has no native
    // name either.
    EXPECT_TRUE(table[2].programFile.isEmpty());
    EXPECT_TRUE(table[2].qtFile.isEmpty());
    EXPECT_TRUE(table[2].nativeName.isEmpty());
    EXPECT_EQ(table[0].nativeName, QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"));
    // The literal is split after \x8c because the following "e" is itself a hexadecimal digit and
    // would be taken into the escape. The "o" after \xb1 in the Spanish name is none, so that
    // literal stays whole.
    EXPECT_EQ(table[1].nativeName, QString::fromUtf8("\xc4\x8c"
                                                     "e\xc5\xa1tina"));
    EXPECT_EQ(table[9].nativeName, QString::fromUtf8("Espa\xc3\xb1ol"));
    EXPECT_EQ(table[7].programFile, QStringLiteral("vistrel_kp.qm"));
    EXPECT_EQ(table[10].qtFile, QStringLiteral("qt_tc.qm"));
}

TEST_F(ContextTest, LibraryFoldersSkipMissingOnesAndKeepTheOrder)
{
    // Returns the path in either case but creates the folder only on request, so a missing folder
    // still has a well-formed path to put into the configuration.
    auto folder = [&](const char* name, bool make) {
        const QString path = scratchPath(QLatin1String(name));
        if (make)
            QDir().mkpath(path);
        return path;
    };
    const QString a = folder("envA", true), gone = folder("envGone", false), b = folder("envB", true);
    // The missing folder sits between two existing ones, so dropping it must neither shift the
    // flags of its neighbours nor change their order.
    services.config.environmentFolders = {{a, true, false}, {gone, false, false}, {b, false, true}};
    services.config.materialFolders = {{folder("mat", true), false, true}};
    const QString t1 = folder("tplA", true), t2 = folder("tplDefault", true);
    // The result differs from the configured order: t2, which has both flags set, comes out ahead
    // of t1 although it is listed last. The missing folder is dropped despite its flag.
    services.config.materialTemplateFolders = {
        {t1, false, false}, {folder("tplGone", false), false, true}, {t2, true, true}};
    // This folder is not created, yet its path is expected back unchanged: the renderings folder
    // is not subject to the check for existence.
    services.config.renderingsFolder = folder("renders", false);
    services.config.resourceRootFolder = scratch.path();

    context->setupLibraryFolders();

    const VLibraryContext* library = context->library();
    EXPECT_EQ(library->environmentFolders(),
              (QList<VLibraryContext::Folder>{{a, true, false}, {b, false, true}}));
    EXPECT_EQ(library->materialFolders().size(), 1);
    EXPECT_EQ(library->renderingsFolder(), services.config.renderingsFolder);
    const QDir root(scratch.path());
    // The four cache files are placed directly under the resource root, whichever library folders
    // were accepted.
    EXPECT_EQ(library->cacheFiles(),
              (QStringList{root.filePath("hdri_image_cache"), root.filePath("backplate_image_cache"),
                           root.filePath("texture_image_cache"), root.filePath("rendering_image_cache")}));
    ASSERT_NE(context->materialTemplates(), nullptr);
    EXPECT_EQ(context->materialTemplates()->folders(),
              (VMaterialTemplateManager::FolderList{{t2, true}, {t1, false}}));
}

// The two signals are independent: setting a name announces only the name, and a new scene
// announces only itself and keeps the current file name.
TEST_F(ContextTest, NewSceneResetsTheCounterAndFileNameAnnounces)
{
    int scenes = 0, names = 0;
    QObject::connect(context, &VContext::newScene, [&] { ++scenes; });
    QObject::connect(context, &VContext::filenameUpdated, [&] { ++names; });
    EXPECT_EQ(context->fileName(), QStringLiteral("startup.bip"));
    context->setFileName(QStringLiteral("car.bip"));
    context->emitNewScene();
    EXPECT_EQ(context->fileName(), QStringLiteral("car.bip"));
    EXPECT_EQ(scenes, 1);
    EXPECT_EQ(names, 1);
    // The counter is still zero after the new scene, so emitting the signal resets it and does not
    // count up.
    EXPECT_EQ(context->sceneCounter(), 0);
}
