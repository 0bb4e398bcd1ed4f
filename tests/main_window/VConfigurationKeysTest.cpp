// The keys of the user-interface, misc, network, import and plug-in sections.
#include "ConfigurationTestSupport.h"

#include <QSet>
#include <QThread>

#include <functional>

namespace
{

// Every stored member with a value different from its default.
// clang-format off
#define STORED_MEMBERS(X)                                                                                          \
    X(defaultWidth, 1920) X(defaultHeight, 1080) X(defaultKeepAspectRatio, true) X(defaultLockResolution, true)   \
    X(language, QStringLiteral("de")) X(title, QStringLiteral("Studio <A&B>"))                                    \
    X(spaceNavigatorMajorAxis, false) X(spaceNavigatorModelMode, true) X(spaceNavigatorSensitivity, 0.125f)        \
    X(showAdvancedMaterials, true) X(preferencePosition, QPoint(10, -20)) X(libraryPosition, QPoint(30, 40))     \
    X(librarySize, QSize(640, 480)) X(showToolbar, false) X(showOptionsToolbar, false)                            \
    X(mainwindowPosition, QPoint(5, 6)) X(settingsPosition, QPoint(7, 8)) X(settingsSize, QSize(300, 200))       \
    X(stylesheet, QStringLiteral(":/res/vistrel_dark.style")) X(showOpenglPreview, false)                         \
    X(useSlowObjectHighlight, true) X(disableOutlineMode, 2) X(disableOutlineLimit, 5000)                          \
    X(disableObjectMoving, true) X(materialIconSize, 96) X(environmentIconSize, 97) X(backplateIconSize, 98)      \
    X(textureIconSize, 99) X(screenshotIconSize, 100) X(inprojectIconSize, 101) X(colorIconSize, 102)             \
    X(favoritesIconSize, 103) X(materialListMode, true) X(environmentListMode, true) X(backplateListMode, true)   \
    X(textureListMode, true) X(screenshotListMode, true) X(colorListMode, true) X(favoritesListMode, true)        \
    X(inprojectListMode, true) X(materialLibrarySizes, (QList<int>{250, 400}))                                    \
    X(environmentLibrarySizes, (QList<int>{1, 2})) X(backplateLibrarySizes, (QList<int>{3, 4}))                   \
    X(textureLibrarySizes, (QList<int>{5, 6})) X(screenshotLibrarySizes, (QList<int>{7, 8}))                      \
    X(favoritesLibrarySizes, (QList<int>{9, 10})) X(toolbarSize, 48) X(toolbarShowText, false)                    \
    X(stretchToolbar, true) X(autoToolbar, true) X(showWelcomeWindow, false) X(undoCameraMovements, true)         \
    X(ignoreMaterialLibraryIncompatibility, true) X(backgroundBrightness, -3)                                     \
    X(reverseScrollingCameraDistance, true) X(enableWindowDocking, false) X(filterState, 1)                       \
    X(enableHeadsupDisplay, true) X(enableCoordinateLegend, true) X(warningChangeSceneHierarchy, false)           \
    X(enableRealtimeSubmenus, true) X(showProjectMaterialViewInMaterialEditTab, false)                            \
    X(tabHeaderStyleLibrary, 1) X(tabHeaderStyleProject, 2)                                                       \
    X(startupHdr, QStringLiteral("/hdr/start.hdr")) X(screenshotNumber, 17) X(screenshotSaveCamera, false)        \
    X(screenshotPromptFilename, true) X(screenshotFormat, 1) X(screenshotCompression, 80)                         \
    X(pauseAfterSeconds, 30) X(adjustAspectRatioToBackplate, false) X(nextUpdateCheck, 230000)                    \
    X(enableAutoUpdate, false) X(renderDpi, 72) X(experimental, true) X(debug, true)                             \
    X(experimentalFeatures, true) X(enableGpu, false) X(oldStyleMaterialPaste, true) X(maxPreviewFrames, 16)      \
    X(maxPreviewTime, 4.75f) X(maxPreviewMode, 3) X(colorGammaCorrection, false)                                 \
    X(colorLibraryGammaCorrection, false) X(stereoModeEnable, true) X(stereoRendering, true)                     \
    X(stereoEyeDistance, 0.065f) X(ftpHost, QStringLiteral("ftp.example.org")) X(ftpPort, quint16(2121))         \
    X(ftpRemoteRoot, QStringLiteral("/www")) X(ftpUsername, QStringLiteral("me"))                                \
    X(ftpPassword, QStringLiteral("p&ss<w>rd")) X(ftpConfirm, false) X(ftpGenTag, false)                          \
    X(materialHdrImage, QStringLiteral("Studio.hdr")) X(showLightSources, false) X(enableLiveLinking, false)      \
    X(useGlossInsteadOfRoughness, true) X(iccColorProfile, QStringLiteral("/icc/display.icc"))                  \
    X(enableColorManagement, true) X(enableBackupVersions, true) X(coresToUse, 1) X(renderCoresToUse, -2)        \
    X(useRealtimeCoresSetting, true) X(linkDuplicateMaterials, true) X(maxPromptInprojectMaterials, 7)           \
    X(maxOutputWindowMemory, qint64(6) << 30) X(proxyHost, QStringLiteral("proxy.lan")) X(proxyPort, 3128)       \
    X(proxyType, 3) X(proxyUsername, QStringLiteral("proxyuser")) X(proxyPassword, QStringLiteral("pp"))         \
    X(enableProxyAuthentication, true) X(networkQueueLocation, QStringLiteral("/opt/queue/vistrel_network_queue")) \
    X(upVector, 0) X(stepUpVector, 3) X(igesUpVector, 4) X(proeUpVector, 5) X(fbxUpVector, 2) X(dwgUpVector, 0)  \
    X(sketchupUpVector, 1) X(rhinoUpVector, 0) X(aliasUpVector, 1) X(aliasGroupBy, 2) X(objGroupBy, 1)           \
    X(tessellationQuality, 0.5f) X(stepTessellationQuality, 0.25f) X(igesTessellationQuality, 0.75f)            \
    X(proeTessellationQuality, 1.5f) X(aliasTessellationQuality, 0.05f) X(mayaTessellationQuality, 0.01f)       \
    X(stepUseOldImporter, true) X(igesUseOldImporter, true) X(aliasAccurateTessellation, true)                  \
    X(aliasSeparateMaterials, true) X(datakitAccurateTessellation, true) X(datakitSeparateMaterials, true)       \
    X(includeNurbs, true) X(centerModel, false) X(snapToGround, false) X(sldUseNewImporter, true)                \
    X(solidedgeUseNewImporter, true) X(keepSeparateParts, true) X(showImportSettings, true) X(geometryScale, 2) \
    X(geometryUnit, 4) X(importAction, 0) X(retainMaterials, false) X(adjustCamera, false)                     \
    X(objComputeNormals, false) X(screenshotFolder, QStringLiteral("/r/Renderings"))                              \
    X(sceneFolder, QStringLiteral("/r/Scenes")) X(animationFolder, QStringLiteral("/r/Animations"))              \
    X(favoritesFolder, QStringLiteral("/r/Favorites")) X(lastOpenFolder, QStringLiteral("/last/open"))           \
    X(lastImportFolder, QStringLiteral("/last/import")) X(lastEnvironmentFolder, QStringLiteral("/last/env"))    \
    X(lastBackplateFolder, QStringLiteral("/last/bp")) X(lastTextureFolder, QStringLiteral("/last/tex"))          \
    X(resourceRootFolder, QStringLiteral("/moved/root"))
// clang-format on

TEST_F(ConfigurationTest, EveryStoredMemberSurvivesSaveAndLoad)
{
    // One context gets the changed values while the other keeps the defaults to compare with.
    auto original = make();
    const auto fresh = make();
// Sets one member of the table and checks at once that the value is not the default. A default
// that came back by itself could otherwise pass for a value read from the file.
#define CHANGE(member, value)                                                                                \
    original->member = value;                                                                                \
    EXPECT_NE(fresh->member, original->member)                                                               \
        << #member " must differ from its default for this test to mean anything";
    // Some values in the table are bound by the rules of loading: coresToUse is 1 because a load
    // cuts it down to the machine's thread count, while renderCoresToUse may be -2 because
    // negative counts are kept.
    STORED_MEMBERS(CHANGE)
#undef CHANGE
    const VFolderList folders = {{QStringLiteral("/lib/a"), true, false},
                                 {QStringLiteral("/lib/b"), false, true}};
    // All six folder lists get the same two entries, whose flags are set the opposite way round,
    // so flags that were swapped or dropped would show.
    for (VFolderList* list :
         {&original->materialFolders, &original->environmentFolders, &original->textureFolders,
          &original->backplateFolders, &original->colorFolders, &original->materialTemplateFolders})
        *list = folders;
    // Both files must exist, or the load below would drop their entries from the recent files.
    writeFile(path(QStringLiteral("recent/one.vsf")), "x");
    writeFile(path(QStringLiteral("recent/two.vsf")), "x");
    // "two" stands before "one" on purpose of the check: a list sorted on its way through the file
    // would no longer be equal.
    original->recentFiles = {path(QStringLiteral("recent/two.vsf")), path(QStringLiteral("recent/one.vsf"))};
    original->pluginEnabled = {{QStringLiteral("Exporter"), false}, {QStringLiteral("Viewer"), true}};
    // The settings hold a line break and the two UTF-8 bytes of an accented letter, and the second
    // entry is empty. All of it has to come back byte for byte.
    original->pluginSettings = {{QStringLiteral("Exporter"), QByteArray("size=3\ncolour=\xc3\xa9")},
                                {QStringLiteral("Viewer"), QByteArray()}};
    ASSERT_TRUE(original->save());

    // A new context starts with the defaults, so what it holds after load() came from the file.
    auto loaded = make();
    ASSERT_TRUE(loaded->load());
// Floats are compared exactly here, so the text written for values such as 0.065f or 0.01f must
// read back as the very same float.
#define CHECK(member, value) EXPECT_EQ(loaded->member, original->member) << #member;
    STORED_MEMBERS(CHECK)
#undef CHECK
    EXPECT_EQ(loaded->materialFolders, folders);
    EXPECT_EQ(loaded->materialTemplateFolders, folders);
    EXPECT_EQ(loaded->colorFolders, folders);
    EXPECT_EQ(loaded->recentFiles, original->recentFiles);
    EXPECT_EQ(loaded->pluginEnabled, original->pluginEnabled);
    EXPECT_EQ(loaded->pluginSettings, original->pluginSettings);
}

TEST_F(ConfigurationTest, SectionsWriteTheirKeysInFileOrder)
{
    auto config = make();
    // These four are left out of the file when they are empty or off, so they need a value for
    // their keys to appear in the lists below.
    config->startupHdr = QStringLiteral("start.hdr");
    config->title = QStringLiteral("Title");
    config->experimental = true;
    config->debug = true;
    writeFile(path(QStringLiteral("r.vsf")), "x");
    // One recent file gives the section exactly one recentfile element, which the list below
    // expects right after the title.
    config->recentFiles = {path(QStringLiteral("r.vsf"))};
    ASSERT_TRUE(config->save());
    const QByteArray xml = readFile(configFile());

    // The whole list is compared, so a key that is added, dropped or moved fails the test. A new
    // key must be entered here at the place where the section writes it. The ftp keys are spelled
    // in mixed case, unlike the others.
    EXPECT_EQ(keysOf(xml, QStringLiteral("misc")), (QStringList{"startup_hdr",
                                                                "screenshot_number",
                                                                "screenshot_save_camera",
                                                                "screenshot_prompt_filename",
                                                                "screenshot_format",
                                                                "screenshot_compression",
                                                                "pause_after_seconds",
                                                                "adjust_aspect_ratio_to_backplate",
                                                                "next_update_check",
                                                                "enable_auto_update",
                                                                "render_dpi",
                                                                "render_aspect_lock",
                                                                "experimental",
                                                                "debug",
                                                                "experimental_features",
                                                                "enable_gpu",
                                                                "old_style_material_paste",
                                                                "max_preview_frames",
                                                                "max_preview_time",
                                                                "max_preview_mode",
                                                                "color_gamma_correction",
                                                                "color_library_gamma_correction",
                                                                "stereo_mode_enable",
                                                                "stereo_rendering",
                                                                "stereo_eye_distance",
                                                                "ftpHost",
                                                                "ftpPort",
                                                                "ftpRemoteRoot",
                                                                "ftpUsername",
                                                                "ftpPassword",
                                                                "ftpConfirm",
                                                                "ftpGenTag",
                                                                "material_hdr_image",
                                                                "show_light_sources",
                                                                "enable_live_linking",
                                                                "live_link_any_interface",
                                                                "use_gloss_instead_of_roughness",
                                                                "icc_color_profile",
                                                                "enable_color_management",
                                                                "enable_backup_versions",
                                                                "backup_history_depth",
                                                                "cores_to_use",
                                                                "render_cores_to_use",
                                                                "use_realtime_cores_setting",
                                                                "link_duplicate_materials",
                                                                "max_prompt_inproject_materials",
                                                                "max_output_window_memory"}));
    EXPECT_EQ(keysOf(xml, QStringLiteral("network")),
              (QStringList{"proxy_host", "proxy_port", "proxy_type", "proxy_username", "proxy_password",
                           "enable_proxy_authentication", "network_queue_location"}));
    // There is no up-vector key for Maya among these, only its tessellation quality. That agrees
    // with the last test, where setting mayaUpVector is announced without a name.
    EXPECT_EQ(keysOf(xml, QStringLiteral("import")), (QStringList{"up_vector",
                                                                  "step_up_vector",
                                                                  "iges_up_vector",
                                                                  "proe_up_vector",
                                                                  "fbx_up_vector",
                                                                  "dwg_up_vector",
                                                                  "sketchup_up_vector",
                                                                  "rhino_up_vector",
                                                                  "alias_up_vector",
                                                                  "alias_group_by",
                                                                  "obj_group_by",
                                                                  "tessellation_quality",
                                                                  "step_tessellation_quality",
                                                                  "iges_tessellation_quality",
                                                                  "proe_tessellation_quality",
                                                                  "alias_tessellation_quality",
                                                                  "maya_tessellation_quality",
                                                                  "step_use_old_importer",
                                                                  "iges_use_old_importer",
                                                                  "alias_accurate_tessellation",
                                                                  "alias_separate_materials",
                                                                  "datakit_accurate_tessellation",
                                                                  "datakit_separate_materials",
                                                                  "include_nurbs",
                                                                  "center_model",
                                                                  "snap_to_ground",
                                                                  "sld_use_new_importer",
                                                                  "solidedge_use_new_importer",
                                                                  "keep_separate_parts",
                                                                  "show_import_settings",
                                                                  "geometry_scale",
                                                                  "geometry_unit",
                                                                  "import_action",
                                                                  "retain_materials",
                                                                  "adjust_camera",
                                                                  "obj_compute_normals"}));
    // Elements that carry their values in attributes, such as library_size and the splitter sizes,
    // are listed by name just like the plain ones.
    EXPECT_EQ(keysOf(xml, QStringLiteral("userinterface")),
              (QStringList{"default_width",
                           "default_height",
                           "default_keep_aspect_ratio",
                           "default_lock_resolution",
                           "language",
                           "title",
                           "recentfile",
                           "space_navigator_major_axis",
                           "space_navigator_model_mode",
                           "space_navigator_sensitivity",
                           "show_advanced_materials",
                           "preference_position",
                           "library_position",
                           "library_size",
                           "show_toolbar",
                           "show_options_toolbar",
                           "mainwindow_position",
                           "settings_position",
                           "settings_size",
                           "stylesheet",
                           "show_opengl_preview",
                           "use_slow_object_highlight",
                           "disable_outline_mode",
                           "disable_outline_limit",
                           "disable_object_moving",
                           "material_icon_size",
                           "environment_icon_size",
                           "backplate_icon_size",
                           "texture_icon_size",
                           "screenshot_icon_size",
                           "inproject_icon_size",
                           "color_icon_size",
                           "favorites_icon_size",
                           "material_list_mode",
                           "environment_list_mode",
                           "backplate_list_mode",
                           "texture_list_mode",
                           "screenshot_list_mode",
                           "color_list_mode",
                           "favorites_list_mode",
                           "inproject_list_mode",
                           "material_library_sizes",
                           "environment_library_sizes",
                           "backplate_library_sizes",
                           "texture_library_sizes",
                           "screenshot_library_sizes",
                           "favorites_library_sizes",
                           "toolbar_size",
                           "toolbar_show_text",
                           "stretch_toolbar",
                           "auto_toolbar",
                           "show_welcome_window",
                           "undo_camera_movements",
                           "ignore_material_library_incompatibility",
                           "background_brightness",
                           "reverse_scrolling_camera_distance",
                           "enable_window_docking",
                           "filter_state",
                           "enable_headsup_display",
                           "enable_coordinate_legend",
                           "warning_change_scene_hierarchy",
                           "enable_realtime_submenus",
                           "show_project_material_view_in_material_edit_tab",
                           "tab_header_style_library",
                           "tab_header_style_project"}));
}

// One row of the write test: a change made to a context with default values, and the section, key
// and text that must then stand in the file.
struct WriteCase {
    const char* name;
    std::function<void(VConfigurationContext&)> change;
    const char* section;
    const char* key;
    const char* text; // null: the element must be absent
};

TEST_F(ConfigurationTest, ValuesAreWrittenInTheirFileForms)
{
    using C = VConfigurationContext;
    // The text written for a hidden mode that is on. It is taken from the constant, so the test
    // does not repeat the number.
    const QString access = QString::number(VConfigurationContext::hiddenModeAccessValue);
    // Floats take their short form: 0.1f becomes "0.1" and 1.0f becomes "1". Most booleans are
    // words, but retain_materials and adjust_camera are "1" or "0". A null text means that the
    // element is left out, as for an empty title, while an empty language or last folder is still
    // written, with no text. The memory size 4 << 30 = 4294967296 needs more than 32 bits.
    const WriteCase cases[] = {
        {"float 2.5", [](C& c) { c.maxPreviewTime = 2.5f; }, "misc", "max_preview_time", "2.5"},
        {"float 0.1", [](C& c) { c.stereoEyeDistance = 0.1f; }, "misc", "stereo_eye_distance", "0.1"},
        {"float 0.2", [](C& c) { c.tessellationQuality = 0.2f; }, "import", "tessellation_quality", "0.2"},
        {"float 0.125", [](C& c) { c.spaceNavigatorSensitivity = 0.125f; }, "userinterface",
         "space_navigator_sensitivity", "0.125"},
        {"float 1.0", [](C& c) { c.spaceNavigatorSensitivity = 1.0f; }, "userinterface",
         "space_navigator_sensitivity", "1"},
        {"port", [](C& c) { c.ftpPort = 21; }, "misc", "ftpPort", "21"},
        {"memory above 2 GiB", [](C& c) { c.maxOutputWindowMemory = qint64(4) << 30; }, "misc",
         "max_output_window_memory", "4294967296"},
        {"hidden mode off", [](C& c) { c.debug = false; }, "misc", "debug", nullptr},
        {"empty startup image", [](C& c) { c.startupHdr.clear(); }, "misc", "startup_hdr", nullptr},
        {"empty title", [](C& c) { c.title.clear(); }, "userinterface", "title", nullptr},
        {"empty language", [](C& c) { c.language.clear(); }, "userinterface", "language", ""},
        {"integer boolean on", [](C& c) { c.retainMaterials = true; }, "import", "retain_materials", "1"},
        {"integer boolean off", [](C& c) { c.adjustCamera = false; }, "import", "adjust_camera", "0"},
        {"boolean", [](C& c) { c.enableGpu = false; }, "misc", "enable_gpu", "false"},
        {"empty resource root", [](C& c) { c.resourceRootFolder.clear(); }, "folders", "resource_root_folder",
         nullptr},
        {"empty last folder", [](C& c) { c.lastOpenFolder.clear(); }, "folders", "last_open", ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the defaults again, so no row sees the change of an earlier one.
        auto config = make();
        c.change(*config);
        ASSERT_TRUE(config->save());
        const QByteArray xml = readFile(configFile());
        const bool present = keysOf(xml, QString::fromLatin1(c.section)).contains(QString::fromLatin1(c.key));
        // Presence is checked apart from the text, because an absent element and an empty one are
        // different results in this table.
        EXPECT_EQ(present, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(valueOf(xml, QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                      QString::fromUtf8(c.text));
        }
    }

    auto config = make();
    config->debug = true;
    ASSERT_TRUE(config->save());
    // A hidden mode that is on is written as the access value and not as "true"; the read test
    // below shows that "true" would not turn it on again.
    EXPECT_EQ(valueOf(readFile(configFile()), QStringLiteral("misc"), QStringLiteral("debug")), access);

    // Only the first two sizes have a place in the file, as sz1 and sz2; the 9 is dropped.
    config->materialLibrarySizes = {250, 400, 9};
    config->librarySize = QSize(-1, 77);
    ASSERT_TRUE(config->save());
    const QByteArray xml = readFile(configFile());
    EXPECT_TRUE(xml.contains("<material_library_sizes sz1=\"250\" sz2=\"400\"/>"));
    // A width of -1 is written as it stands, and the defaults of this member are -1 as well.
    EXPECT_TRUE(xml.contains("<library_size width=\"-1\" height=\"77\"/>"));
}

// One row of the read test: the sections placed inside a valid document, and a function that
// checks the context after the load.
struct ReadCase {
    const char* name;
    QByteArray sections;
    std::function<void(const VConfigurationContext&)> check;
};

TEST_F(ConfigurationTest, ValuesAreReadWithTheirConversions)
{
    using C = VConfigurationContext;
    // The thread count of the machine running the test; it is both the upper limit and the default
    // of coresToUse.
    const int ideal = QThread::idealThreadCount();
    const QByteArray access = QByteArray::number(VConfigurationContext::hiddenModeAccessValue);
    // Only these two files are made. The third path of the recent files row, which ends in
    // ".gone", names nothing.
    writeFile(path(QStringLiteral("one.vsf")), "x");
    writeFile(path(QStringLiteral("three.vsf")), "x");
    const QByteArray one = path(QStringLiteral("one.vsf")).toUtf8();
    const QByteArray three = path(QStringLiteral("three.vsf")).toUtf8();
    // Gives the default values for the row with numbers that are not finite. The row's function
    // holds it by reference, so it must outlive the loop.
    const auto defaults = make();

    // Every row must load, even one with bad values, since a value that cannot be read is no XML
    // error. The port shows how a number too large is cut to 16 bits: 70000 - 65536 = 4464. The
    // memory size has 64 bits, so 3000000000 is kept whole.
    const ReadCase cases[] = {
        {"cores above the machine's count",
         "<misc><cores_to_use>100000</cores_to_use><render_cores_to_use>100000</render_cores_to_use></misc>",
         [&](const C& c) {
             // 100000 is taken to be above any real thread count, so both members are cut down to
             // the machine's own.
             EXPECT_EQ(c.coresToUse, ideal);
             EXPECT_EQ(c.renderCoresToUse, ideal);
         }},
        {"cores zero and negative kept",
         "<misc><cores_to_use>0</cores_to_use><render_cores_to_use>-3</render_cores_to_use></misc>",
         [](const C& c) {
             // The limit works from above only: zero and negative counts pass through unchanged.
             EXPECT_EQ(c.coresToUse, 0);
             EXPECT_EQ(c.renderCoresToUse, -3);
         }},
        {"no misc section keeps the defaults", "<network/>",
         [&](const C& c) {
             // Without a misc element the members keep the values set by construction, here the
             // machine's thread count and 2.5 seconds.
             EXPECT_EQ(c.coresToUse, ideal);
             EXPECT_EQ(c.maxPreviewTime, 2.5f);
             EXPECT_TRUE(c.enableGpu);
         }},
        {"port keeps its low 16 bits", "<misc><ftpPort>70000</ftpPort></misc>",
         [](const C& c) { EXPECT_EQ(c.ftpPort, 4464); }},
        {"port that is no number", "<misc><ftpPort>abc</ftpPort></misc>",
         [](const C& c) { EXPECT_EQ(c.ftpPort, 0); }},
        {"memory of 64 MiB", "<misc><max_output_window_memory>67108864</max_output_window_memory></misc>",
         [](const C& c) { EXPECT_EQ(c.maxOutputWindowMemory, qint64(64) << 20); }},
        {"memory beyond 32 bits",
         "<misc><max_output_window_memory>3000000000</max_output_window_memory></misc>",
         [](const C& c) { EXPECT_EQ(c.maxOutputWindowMemory, qint64(3000000000)); }},
        {"integer booleans",
         "<import><adjust_camera>true</adjust_camera><retain_materials>2</retain_materials></import>",
         [](const C& c) {
             // These two keys are read as numbers. "true" is no number, gives 0 and so turns the
             // option off.
             EXPECT_FALSE(c.adjustCamera);
             // Any number other than zero counts as on, so 2 does too, although a save writes "1".
             EXPECT_TRUE(c.retainMaterials);
         }},
        {"hidden modes need the access value",
         "<misc><experimental>true</experimental><debug>" + access + "</debug></misc>",
         [](const C& c) {
             // The word "true" does not turn a hidden mode on; the access value given for the
             // other mode does.
             EXPECT_FALSE(c.experimental);
             EXPECT_TRUE(c.debug);
         }},
        {"booleans are exactly true",
         "<userinterface><toolbar_show_text>True</toolbar_show_text><show_toolbar>1</show_toolbar>"
         "<stretch_toolbar>true</stretch_toolbar></userinterface>",
         [](const C& c) {
             // The comparison is exact: "True" with a capital letter is false.
             EXPECT_FALSE(c.toolbarShowText);
             // "1" is false as well, unlike in the integer booleans above.
             EXPECT_FALSE(c.showToolbar);
             EXPECT_TRUE(c.stretchToolbar);
         }},
        {"bad numbers become zero",
         "<misc><render_dpi>12x</render_dpi><max_preview_time>fast</max_preview_time></misc>",
         [](const C& c) {
             // A number followed by other characters is refused as a whole: "12x" gives 0, neither
             // 12 nor the default 300.
             EXPECT_EQ(c.renderDpi, 0);
             EXPECT_EQ(c.maxPreviewTime, 0.0f);
         }},
        {"empty style sheet is the light one", "<userinterface><stylesheet></stylesheet></userinterface>",
         [](const C& c) { EXPECT_EQ(c.stylesheet, QStringLiteral(":/res/vistrel_light.style")); }},
        {"dark style sheet stays",
         "<userinterface><stylesheet>:/res/vistrel_dark.style</stylesheet></userinterface>",
         [](const C& c) { EXPECT_EQ(c.stylesheet, QStringLiteral(":/res/vistrel_dark.style")); }},
        {"pair attributes apply one by one",
         "<userinterface><library_position x=\"15\"/><library_size width=\"wide\" "
         "height=\"300\"/></userinterface>",
         [](const C& c) {
             // The element has no y attribute; x is taken all the same and y ends up as 0.
             EXPECT_EQ(c.libraryPosition, QPoint(15, 0));
             // "wide" is no number and gives 0, not the default -1, while the height beside it is
             // still read.
             EXPECT_EQ(c.librarySize, QSize(0, 300));
         }},
        {"splitter sizes",
         "<userinterface><material_library_sizes sz1=\"250\" sz2=\"400\"/><texture_library_sizes "
         "sz2=\"7\"/></userinterface>",
         [](const C& c) {
             EXPECT_EQ(c.materialLibrarySizes, (QList<int>{250, 400}));
             // Only sz2 is given, so the first size stays at 100 and the second becomes 7.
             EXPECT_EQ(c.textureLibrarySizes, (QList<int>{100, 7}));
         }},
        {"recent files whose file is gone are dropped",
         "<userinterface><recentfile>" + one + "</recentfile><recentfile>" + one +
             ".gone</recentfile><recentfile>" + three + "</recentfile></userinterface>",
         [&](const C& c) {
             // The entry in the middle is dropped and the other two keep their order.
             EXPECT_EQ(c.recentFiles, (QStringList{QString::fromUtf8(one), QString::fromUtf8(three)}));
         }},
        {"network queue in native separators",
         "<network><network_queue_location>/opt/q/queue</network_queue_location></network>",
         [](const C& c) {
             // The expected path goes through the same Qt conversion, so the check holds on
             // systems with either kind of separator.
             EXPECT_EQ(c.networkQueueLocation, QDir::toNativeSeparators(QStringLiteral("/opt/q/queue")));
         }},
        {"float keys refuse values that are not finite",
         "<misc><max_preview_time>nan</max_preview_time><stereo_eye_distance>inf</stereo_eye_distance></misc>"
         "<import><tessellation_quality>-inf</tessellation_quality></import>",
         [&](const C& c) {
             // Qt reads "nan" and "inf" as valid floats, so these texts need a rule of their own:
             // the member keeps its default. A word such as "fast" in the row above becomes 0
             // instead.
             EXPECT_EQ(c.maxPreviewTime, defaults->maxPreviewTime);
             EXPECT_EQ(c.stereoEyeDistance, defaults->stereoEyeDistance);
             EXPECT_EQ(c.tessellationQuality, defaults->tessellationQuality);
         }},
        {"an empty resource root counts as none",
         "<folders><resource_root_folder> </resource_root_folder></folders>",
         [&](const C& c) { EXPECT_EQ(c.resourceRootFolder, resources()); }},
        {"empty user interface section keeps the defaults", "<userinterface/>",
         [](const C& c) {
             // The element is there but holds no keys, so each member keeps its default.
             EXPECT_EQ(c.defaultWidth, 800);
             EXPECT_EQ(c.librarySize, QSize(-1, -1));
             EXPECT_EQ(c.favoritesLibrarySizes, (QList<int>{100, 200}));
             EXPECT_EQ(c.filterState, 3);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false, so the load has to report its success.
        bool loaded = false;
        auto config = loadFrom(document(c.sections), &loaded);
        EXPECT_TRUE(loaded);
        // The row's function gets the loaded context. A failure inside it still carries the row's
        // name from the trace above.
        c.check(*config);
    }
}

TEST_F(ConfigurationTest, HiddenModeReadAsTextIsDroppedAtTheNextSave)
{
    // Read as text, the mode stays off, and a mode that is off is not written. One load and save
    // therefore removes the element from the file.
    auto config = loadFrom(document("<misc><experimental>true</experimental></misc>"));
    ASSERT_TRUE(config->save());
    EXPECT_FALSE(
        keysOf(readFile(configFile()), QStringLiteral("misc")).contains(QStringLiteral("experimental")));
}

TEST_F(ConfigurationTest, ResetFtpSettingsTouchesOnlyFtpMembersAndNotTheFile)
{
    // Every ftp value differs from the one the reset gives, such as port 99 against 21 and "/x"
    // against "/". The resolution of 600 is there to show that other members are left alone.
    auto config = loadFrom(
        document("<misc><ftpHost>h</ftpHost><ftpPort>99</ftpPort><ftpRemoteRoot>/x</ftpRemoteRoot>"
                 "<ftpUsername>u</ftpUsername><ftpPassword>p</ftpPassword><ftpConfirm>false</ftpConfirm>"
                 "<ftpGenTag>false</ftpGenTag><render_dpi>600</render_dpi></misc>"));
    // The bytes are kept to prove that the reset works in memory only; the file changes no earlier
    // than the next save.
    const QByteArray before = readFile(configFile());
    config->resetFtpSettings();
    EXPECT_TRUE(config->ftpHost.isEmpty());
    EXPECT_EQ(config->ftpPort, 21);
    EXPECT_EQ(config->ftpRemoteRoot, QStringLiteral("/"));
    EXPECT_TRUE(config->ftpUsername.isEmpty());
    EXPECT_TRUE(config->ftpPassword.isEmpty());
    EXPECT_TRUE(config->ftpConfirm);
    EXPECT_TRUE(config->ftpGenTag);
    // Not an ftp member, so it keeps the loaded value and does not return to its default of 300.
    EXPECT_EQ(config->renderDpi, 600);
    EXPECT_EQ(readFile(configFile()), before);
}

TEST_F(ConfigurationTest, ResetDefaultsRestoresOnlyTheResettableMembers)
{
    auto config = make();
    // Each member gets a value that is not its default, so the checks after the reset can tell a
    // restored member from one left alone.
    config->defaultWidth = 1;
    config->screenshotNumber = 9;
    config->proxyPort = 80;
    config->mayaUpVector = 5;
    config->retainMaterials = false;
    config->screenshotCompression = 10; // set by construction only
    config->sldUseNewImporter = true;   // set by construction only
    config->resetDefaults();
    EXPECT_EQ(config->defaultWidth, 800);
    EXPECT_EQ(config->screenshotNumber, 0);
    EXPECT_EQ(config->proxyPort, -1);
    // This member has no key in the file, but the reset still covers it and brings it back to 1.
    EXPECT_EQ(config->mayaUpVector, 1);
    EXPECT_TRUE(config->retainMaterials);
    // The last two members keep their changed values: resetDefaults() does not restore everything
    // that construction sets.
    EXPECT_EQ(config->screenshotCompression, 10);
    EXPECT_TRUE(config->sldUseNewImporter);
}

TEST_F(ConfigurationTest, PluginEntriesReadAsTheyStand)
{
    auto config = make();
    // This setting exists in memory before the load. The file's entry for the same plug-in has no
    // config attribute, so the earlier value must survive.
    config->pluginSettings[QStringLiteral("Kept")] = "earlier";
    // The entries differ in what they leave out and how they spell it: no attributes, an empty
    // config, capitals in the enabled flag, a line break as a character reference, the same name
    // twice, and an element that is not a plugin.
    writeFile(configFile(), document("<plugins>"
                                     "<plugin>Kept</plugin>"
                                     "<plugin enabled=\"False\" config=\"\">Off</plugin>"
                                     "<plugin enabled=\"TRUE\" config=\"a&#10;b\">On</plugin>"
                                     "<plugin enabled=\"false\" config=\"first\">Twice</plugin>"
                                     "<plugin enabled=\"true\" config=\"second\">Twice</plugin>"
                                     "<other>Ignored</other>"
                                     "</plugins>"));
    ASSERT_TRUE(config->load());
    // No enabled attribute means on. Here "False" and "TRUE" are understood whatever their case,
    // unlike the booleans of the other sections. Of two entries with one name the later one wins,
    // so "Twice" is on.
    EXPECT_EQ(config->pluginEnabled,
              (QMap<QString, bool>{{"Kept", true}, {"Off", false}, {"On", true}, {"Twice", true}}));
    // The later entry also decides the settings of "Twice". The empty config of "Off" is stored as
    // an empty entry, while "Kept" holds on to its earlier value.
    EXPECT_EQ(
        config->pluginSettings,
        (QMap<QString, QByteArray>{{"Kept", "earlier"}, {"Off", ""}, {"On", "a\nb"}, {"Twice", "second"}}));
}

TEST_F(ConfigurationTest, PluginEntriesAreWrittenFromTheEnabledMap)
{
    auto config = make();
    // This map decides which plug-ins are written. "Bare" is in it without settings, and "Orphan"
    // below has settings but is not in it.
    config->pluginEnabled = {{QStringLiteral("Lines"), true},
                             {QStringLiteral("Bare"), false},
                             {QStringLiteral("Cut"), true},
                             {QStringLiteral("Noisy"), true}};
    // The explicit length 9 covers the zero byte in the middle (4 + 1 + 4); without it the array
    // would end after "kept". The bell character \x07 is not allowed in XML 1.0.
    config->pluginSettings = {{QStringLiteral("Lines"), "one\ntwo\tthree"},
                              {QStringLiteral("Cut"), QByteArray("kept\0lost", 9)},
                              {QStringLiteral("Noisy"), "bell\x07 ok"},
                              {QStringLiteral("Orphan"), "never written"}};
    ASSERT_TRUE(config->save());
    const QByteArray xml = readFile(configFile());
    // The line break and tab must be written as character references: an XML parser turns raw ones
    // inside an attribute into spaces, and the settings would come back changed.
    EXPECT_TRUE(xml.contains("config=\"one&#10;two&#9;three\""));
    EXPECT_FALSE(xml.contains("Orphan"));
    // The save changes the context too: a plug-in without settings has an empty entry afterwards.
    EXPECT_TRUE(config->pluginSettings.contains(QStringLiteral("Bare")));        // got an entry,
    EXPECT_TRUE(config->pluginSettings.value(QStringLiteral("Bare")).isEmpty()); // an empty one

    auto loaded = make();
    ASSERT_TRUE(loaded->load()); // a control character must not have broken the file
    // "Cut" ends at its zero byte, and "Noisy" has lost only the bell character. The line break
    // and tab of "Lines" came back as they were.
    EXPECT_EQ(loaded->pluginSettings,
              (QMap<QString, QByteArray>{
                  {"Bare", ""}, {"Cut", "kept"}, {"Lines", "one\ntwo\tthree"}, {"Noisy", "bell ok"}}));
    // The fallback is true, so the false must come from an entry that was really read.
    EXPECT_FALSE(loaded->pluginEnabled.value(QStringLiteral("Bare"), true));
}

// Every element of a written file below the sections, by section and name (a repeated name
// gets its number), with its text and attributes: what tells two files apart.
QMap<QString, QString> elementsOf(const QByteArray& xml)
{
    // The result maps ids such as "misc/render_dpi" to the contents of the element, so two files
    // can be compared without regard to the order of their keys.
    QMap<QString, QString> elements;
    QXmlStreamReader reader(xml);
    QString section;
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Depth 1 is the root, 2 a section and 3 a key. The section's name is remembered for the
        // ids of the keys that follow it.
        if (++depth == 2)
            section = reader.name().toString();
        if (depth != 3)
            continue;
        QString id = section + QLatin1Char('/') + reader.name().toString();
        // Repeated elements get a number from 2 on: a second recent file becomes
        // "userinterface/recentfile#2". Without it the insert below would replace the first one.
        for (int n = 2; elements.contains(id); ++n)
            id =
                section + QLatin1Char('/') + reader.name().toString() + QLatin1Char('#') + QString::number(n);
        QString content;
        // The attributes must be read before the text, because readElementText() moves the reader
        // on to the end tag. A size gives "width=-1 height=77 ", for instance.
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            content += attribute.name().toString() + QLatin1Char('=') + attribute.value().toString() +
                       QLatin1Char(' ');
        content += reader.readElementText();
        // readElementText() has already used up the end tag, so the loop never sees it and the
        // depth is lowered here. Otherwise the next key would count as depth 4 and be passed over.
        --depth;
        elements.insert(id, content);
    }
    return elements;
}

// The names of the elements that differ between two written files, without their section and
// number.
QSet<QString> differingKeys(const QByteArray& before, const QByteArray& after)
{
    const QMap<QString, QString> a = elementsOf(before);
    const QMap<QString, QString> b = elementsOf(after);
    QSet<QString> keys;
    // Takes the part after the slash and cuts it at the number sign, so
    // "userinterface/recentfile#2" becomes "recentfile".
    auto keyOf = [](const QString& id) {
        return id.section(QLatin1Char('/'), 1).section(QLatin1Char('#'), 0, 0);
    };
    // Finds the elements that changed and those that are gone from the second file; the fallback
    // text makes a lost element differ even from an empty one.
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.value(it.key(), QStringLiteral("<absent>")) != it.value())
            keys.insert(keyOf(it.key()));
    // The loop above walks only the first file, so elements that are new in the second one are
    // added here.
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            keys.insert(keyOf(it.key()));
    // A set, so several changed elements of one name count as a single key. This lets a folder
    // list with more than one entry match its one announced name.
    return keys;
}

// set() stores the value, announces the key once under the name the file gives the element it
// changes (found by comparing the written files), and a second set() with the same value
// neither changes nor announces anything.
TEST_F(ConfigurationTest, SettingAKeyAnnouncesItUnderItsNameInTheFile)
{
    // The file as it stands with nothing changed, made once and compared with the file of every
    // member below.
    const QByteArray defaults = [&] {
        auto config = make();
        EXPECT_TRUE(config->save());
        return readFile(configFile());
    }();
    // Takes a pointer to the member, so one function serves members of every type. Each call makes
    // a new context, so that the changed member is the only thing that can differ from the
    // defaults.
    auto check = [&](const char* member, auto key, const auto& value) {
        SCOPED_TRACE(member);
        auto config = make();
        QStringList announced;
        // The connection is made before the first set(), since an announcement sent earlier would
        // not be counted.
        QObject::connect(config.get(), &VConfigurationContext::keyChanged,
                         [&](const QString& key) { announced << key; });
        EXPECT_TRUE(config->set(key, value));
        EXPECT_EQ((*config).*key, value);
        // The same value again must report no change. The single announcement checked next covers
        // both calls, so this one has to be silent as well.
        EXPECT_FALSE(config->set(key, value));
        // The size is asserted before first() is called, which needs a list that is not empty. A
        // failed assertion leaves this function only, and the test goes on with the next member.
        ASSERT_EQ(announced.size(), 1);
        const QString name = announced.first();
        ASSERT_TRUE(config->save());
        // Exactly one name may differ between the files, and it must be the announced one. For
        // maxPreviewTime both are "max_preview_time". A wrong name, or a save that changes a
        // second key as well, fails here.
        EXPECT_EQ(differingKeys(defaults, readFile(configFile())), QSet<QString>{name});
    };
// The member's name serves twice, as text for the trace and as a pointer to the member. The macro
// of the same name further up was undefined after its use, which makes this definition possible.
#define CHECK(member, value) check(#member, &VConfigurationContext::member, value);
    STORED_MEMBERS(CHECK)
#undef CHECK
    const VFolderList folders = {{QStringLiteral("/lib/a"), true, false}};
    // The folder lists and the plug-in map are not in the table of members, so they are passed by
    // hand. Their values need a written type, because a bare brace list cannot be deduced for an
    // auto parameter.
    check("materialFolders", &VConfigurationContext::materialFolders, folders);
    check("materialTemplateFolders", &VConfigurationContext::materialTemplateFolders, folders);
    check("pluginEnabled", &VConfigurationContext::pluginEnabled,
          QMap<QString, bool>{{QStringLiteral("P"), true}});
}

TEST_F(ConfigurationTest, AValueTheFileDoesNotKeepIsAnnouncedWithoutAName)
{
    // mayaUpVector has no key in the import section, which makes it the example of a member that
    // lives in memory only.
    auto config = make();
    QStringList announced;
    QObject::connect(config.get(), &VConfigurationContext::keyChanged,
                     [&](const QString& key) { announced << key; });
    // The default is 1, so 2 is a real change and set() returns true although a save would not
    // write it.
    EXPECT_TRUE(config->set(&VConfigurationContext::mayaUpVector, 2));
    // One announcement with an empty name is expected, which is not the same as an empty list.
    // Whoever listens to keyChanged must therefore be ready for a key without a name.
    EXPECT_EQ(announced, QStringList{QString()});
}

} // namespace
