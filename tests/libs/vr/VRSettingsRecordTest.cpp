// The turntable settings record: its defaults, the text a scene file carries and how older or
// damaged texts read.
#include "fuzz/VFuzzTurntableSettings.h"
#include "fuzz/VFuzzSupport.h"
#include "QtMessages.h"
#include "ScratchFolder.h"
#include "VVRSettings.h"

#include "capture_sink.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_scene_writer.h"
#include "tvkRT_init_parm.h"
#include "tvkRT_settings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace
{

// One render API with a scene loaded. The sink is declared first, so it outlives the API.
struct Api {
    CaptureSink sink;
    tvkRT_local_api api;

    // A failed ASSERT returns from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void open(const std::string& scene)
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(scene.c_str()), 0);
    }
    ~Api() { api.exit(); }
};

// Read as binary, so the bytes stay as they are on disk. A missing file gives an empty string,
// which the caller's search then reports.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The record read from an XML document given as plain text (hex-encoded here, as stored).
VVRSettings fromXml(const QByteArray& xml)
{
    VVRSettings settings;
    settings.name = QStringLiteral("dirty"); // load starts from the defaults
    // The temporary hex bytes live until the end of this statement, so the pointer is valid during
    // the call but must not be kept after it.
    settings.fromText(xml.toHex().constData());
    return settings;
}

// A record far from the defaults, so that a field which is lost or mixed up on the way shows. The
// texts hold umlauts, quotes and XML characters. The two fields that are not stored are changed as
// well, so the round trip can show them falling back.
VVRSettings edited()
{
    VVRSettings s;
    s.name = QStringLiteral("Würfel \"rot\" & <blau>");
    s.folder = QStringLiteral("/tmp/Ausgabe é");
    s.name_of_div = QStringLiteral("viewer_1");
    s.loadingIcon = QStringLiteral("/tmp/icon.png");
    s.hFrames = 24;
    s.vFrames = 3;
    s.quality = 55;
    s.width = 640;
    s.height = 480;
    s.viewport_width = 320;
    s.viewport_height = 240;
    s.rotationDamping = 80;
    s.mouseSensitivity = 150;
    s.zoomOut = 30;
    s.zoomIn = 300;
    s.vrType = VVRSettings::Spherical;
    s.vrCenterType = VVRSettings::CustomCenter;
    s.centerNodeId = 17;
    s.uAngleBegin = -90.5f;
    // More digits than the stored text keeps: six significant ones remain, so this reads back as
    // 22.1235.
    s.uAngleEnd = 22.123456f;
    s.vAngleBegin = -10.0f;
    s.vAngleEnd = 45.25f;
    s.backgroundColor[0] = 0.25f;
    s.imageExtension = QStringLiteral("png");
    s.addDownScaleGUIButton = true;
    s.addPlayGUIButton = true;
    s.downScale = true;
    s.zoomOutEnabled = true;
    s.zoomInEnabled = true;
    s.vr_enabled = true;
    s.cameraSettingsChanged = true;
    s.showLoading = false;
    s.allowFullscreen = false;
    s.ftpHost = QStringLiteral("ftp.example.org");
    s.ftpUsername = QStringLiteral("anna");
    s.ftpPassword = QStringLiteral("secret");
    s.ftpRemoteRoot = QStringLiteral("/www");
    s.ftpPort = 2121;
    s.iBooksWidget = true;
    s.iBooksShowDialog = false;
    s.animTimeRange = 1;
    s.animLoop = false;
    return s;
}

// Every record the turntable settings' fuzz target starts from or once found is read, and what
// was read writes text that reads back to the same text (the body checks).
TEST(VRSettingsRecord, FuzzCorpusReplays)
{
    // The lower bound of two keeps the test from passing on an empty or misplaced corpus folder.
    EXPECT_GE(VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/turntable_settings"),
                                  VFuzz::readTurntableSettings),
              2);
}

} // namespace

TEST(VRSettingsRecord, DefaultsOfANewRecordAndOfASceneWithoutText)
{
    VVRSettings fresh;
    // Starts from a changed record, because null and empty text have to reset the fields and not
    // just leave them alone. With a fresh record the two cases would look the same.
    VVRSettings fromNothing = edited();
    fromNothing.fromText(nullptr);
    VVRSettings fromEmpty = edited();
    fromEmpty.fromText("");
    for (const VVRSettings* s : {&fresh, &fromNothing, &fromEmpty}) {
        EXPECT_TRUE(s->name.isEmpty());
        EXPECT_EQ(s->name_of_div, QStringLiteral("VistrelVR"));
        EXPECT_EQ(s->imageExtension, QStringLiteral("jpg"));
        EXPECT_EQ(s->hFrames, 18);
        EXPECT_EQ(s->vFrames, 9);
        EXPECT_EQ(s->quality, 80);
        EXPECT_EQ(s->width, 800);
        EXPECT_EQ(s->height, 450);
        EXPECT_EQ(s->rotationDamping, 96);
        EXPECT_EQ(s->zoomOut, 20);
        EXPECT_EQ(s->zoomIn, 200);
        EXPECT_EQ(s->centerNodeId, -1);
        EXPECT_EQ(s->uAngleBegin, -180.0f);
        EXPECT_EQ(s->vAngleEnd, 90.0f);
        EXPECT_EQ(s->backgroundColor[2], 1.0f);
        EXPECT_TRUE(s->showLoading);
        EXPECT_TRUE(s->allowFullscreen);
        EXPECT_TRUE(s->iBooksShowDialog);
        EXPECT_TRUE(s->animLoop);
        EXPECT_FALSE(s->vr_enabled);
        EXPECT_EQ(s->ftpRemoteRoot, QStringLiteral("/"));
        EXPECT_EQ(s->ftpPort, 21);
    }
}

TEST(VRSettingsRecord, ResetFtpClearsOnlyTheFtpTarget)
{
    VVRSettings s = edited();
    s.resetFtp();
    EXPECT_TRUE(s.ftpHost.isEmpty());
    EXPECT_TRUE(s.ftpUsername.isEmpty());
    EXPECT_TRUE(s.ftpPassword.isEmpty());
    EXPECT_EQ(s.ftpRemoteRoot, QStringLiteral("/"));
    EXPECT_EQ(s.ftpPort, 21);
    // Two fields outside the FTP target stand for the rest that must be kept.
    EXPECT_EQ(s.hFrames, 24);
    EXPECT_EQ(s.name, edited().name);
}

// Saved through the render API into a scene file, read back by a second API from that file.
TEST(VRSettingsRecord, TravelsWithTheSceneFileWithoutThePassword)
{
    ScratchFolder scratch("vr_record");
    const VVRSettings written = edited();
    const std::string path = scratch.file("turntable.bip");
    {
        // The inner block ends the first API before the second one opens, so what is read back can
        // only come from the file.
        Api first;
        ASSERT_NO_FATAL_FAILURE(first.open(VISTREL_TEST_DATA "/box.bip"));
        written.save(&first.api);
        ASSERT_TRUE(tvkRT_write_scene(*first.api.context(), first.api.scene(), path.c_str()));
    }
    const std::string file = readFile(path);
    ASSERT_NE(file.find("vr_data"), std::string::npos);

    Api second;
    ASSERT_NO_FATAL_FAILURE(second.open(path));
    // Fetches the raw text next to loadFrom(), so the checks see what is stored and not only what
    // the reader makes of it.
    tvkRT_settings text{};
    ASSERT_TRUE(second.api.get_settings(&text, RTSET_EXTRA, RTX_SCENE_NAME));
    ASSERT_NE(text.extra.text, nullptr);
    const QByteArray xml = QByteArray::fromHex(text.extra.text);
    // The attribute itself stays in the text with an empty value; only the password is withheld.
    EXPECT_TRUE(xml.contains("ftpPassword=\"\"")) << xml.constData();
    EXPECT_FALSE(xml.contains("secret"));
    EXPECT_TRUE(xml.contains("uAngleEnd=\"22.1235\""));
    // The attributes stand in their stored order.
    EXPECT_LT(xml.indexOf("vr_enabled="), xml.indexOf("hFrames="));
    EXPECT_LT(xml.indexOf("ftpUsername="), xml.indexOf("ftpPassword="));
    EXPECT_LT(xml.indexOf("animTimeRange="), xml.indexOf("animLoop="));

    VVRSettings read;
    read.loadFrom(&second.api);
    // Expected is the written record minus what the file does not carry: the password, the extra
    // digits of the angle, the image extension and the background colour.
    VVRSettings expected = edited();
    expected.ftpPassword.clear();
    expected.uAngleEnd = 22.1235f;
    expected.imageExtension = QStringLiteral("jpg"); // not stored
    expected.backgroundColor[0] = 1.0f;              // not stored
    EXPECT_EQ(read.name, expected.name);
    EXPECT_EQ(read.folder, expected.folder);
    EXPECT_EQ(read.name_of_div, expected.name_of_div);
    EXPECT_EQ(read.loadingIcon, expected.loadingIcon);
    EXPECT_EQ(read.imageExtension, expected.imageExtension);
    // Pointers to members let one loop compare many fields of the same type. A new stored field
    // has to be added to the matching list, or the round trip does not cover it.
    const int32_t VVRSettings::*integers[] = {
        &VVRSettings::hFrames,         &VVRSettings::vFrames,         &VVRSettings::quality,
        &VVRSettings::width,           &VVRSettings::height,          &VVRSettings::viewport_width,
        &VVRSettings::viewport_height, &VVRSettings::rotationDamping, &VVRSettings::mouseSensitivity,
        &VVRSettings::zoomOut,         &VVRSettings::zoomIn,          &VVRSettings::vrType,
        &VVRSettings::vrCenterType,    &VVRSettings::centerNodeId,    &VVRSettings::animTimeRange};
    for (const auto field : integers)
        EXPECT_EQ(read.*field, expected.*field);
    const float VVRSettings::*angles[] = {&VVRSettings::uAngleBegin, &VVRSettings::uAngleEnd,
                                          &VVRSettings::vAngleBegin, &VVRSettings::vAngleEnd};
    for (const auto field : angles)
        EXPECT_FLOAT_EQ(read.*field, expected.*field);
    const bool VVRSettings::*flags[] = {
        &VVRSettings::addDownScaleGUIButton, &VVRSettings::addPlayGUIButton, &VVRSettings::downScale,
        &VVRSettings::zoomOutEnabled,        &VVRSettings::zoomInEnabled,    &VVRSettings::vr_enabled,
        &VVRSettings::cameraSettingsChanged, &VVRSettings::showLoading,      &VVRSettings::allowFullscreen,
        &VVRSettings::iBooksWidget,          &VVRSettings::iBooksShowDialog, &VVRSettings::animLoop};
    for (const auto field : flags)
        EXPECT_EQ(read.*field, expected.*field);
    EXPECT_EQ(read.backgroundColor[0], 1.0f);
    EXPECT_EQ(read.ftpHost, expected.ftpHost);
    EXPECT_EQ(read.ftpUsername, expected.ftpUsername);
    EXPECT_TRUE(read.ftpPassword.isEmpty());
    EXPECT_EQ(read.ftpRemoteRoot, expected.ftpRemoteRoot);
    EXPECT_EQ(read.ftpPort, expected.ftpPort);
}

TEST(VRSettingsRecord, ASceneWithoutTurntableTextHandsOutNone)
{
    Api api;
    ASSERT_NO_FATAL_FAILURE(api.open(VISTREL_TEST_DATA "/box.bip"));
    tvkRT_settings text{};
    // A leftover pointer from an earlier query: the call must set it to null, or a caller would
    // read another scene's text as this one's.
    text.extra.text = "left over";
    api.api.get_settings(&text, RTSET_EXTRA, RTX_SCENE_NAME);
    EXPECT_EQ(text.extra.text, nullptr);
    // Loading from a scene without the text must reset a used record, just as null text does.
    VVRSettings read = edited();
    read.loadFrom(&api.api);
    EXPECT_EQ(read.hFrames, 18);
    EXPECT_TRUE(read.name.isEmpty());
}

TEST(VRSettingsRecord, OlderAndOddTextsReadAsBefore)
{
    struct Case {
        const char* what;
        QByteArray xml;
        std::function<void(const VVRSettings&)> check;
    };
    // Each row is one rule about missing or odd attributes. For the port only the low 16 bits
    // count: 70000 - 65536 = 4464. In the broken XML row, the first element is complete before the
    // fault, so its value stays.
    const Case cases[] = {
        {"hFrames missing is refused as 0, showLoading missing stays on", "<vr_data vFrames=\"4\"/>",
         [](const VVRSettings& s) {
             // A missing number reads as 0. For hFrames this is out of range, so the default 18
             // stays, while quality has no such check and becomes 0.
             EXPECT_EQ(s.hFrames, 18);
             EXPECT_EQ(s.vFrames, 4);
             EXPECT_EQ(s.quality, 0);
             // A missing text reads as empty, not as the default name. Only the flags below keep
             // their default when absent.
             EXPECT_TRUE(s.name_of_div.isEmpty());
             EXPECT_TRUE(s.showLoading);
             EXPECT_TRUE(s.allowFullscreen);
         }},
        {"port without host keeps 21", "<vr_data ftpPort=\"2121\"/>",
         [](const VVRSettings& s) { EXPECT_EQ(s.ftpPort, 21); }},
        {"host without port reads port 0", "<vr_data ftpHost=\"h\"/>",
         [](const VVRSettings& s) {
             // The host decides whether the other FTP attributes are read at all. Once it is there
             // they are read even when missing, which gives port 0 and an empty root in place of
             // 21 and a slash.
             EXPECT_EQ(s.ftpHost, QStringLiteral("h"));
             EXPECT_EQ(s.ftpPort, 0);
             EXPECT_TRUE(s.ftpRemoteRoot.isEmpty());
         }},
        {"port keeps its low 16 bits", "<vr_data ftpHost=\"h\" ftpPort=\"70000\"/>",
         [](const VVRSettings& s) { EXPECT_EQ(s.ftpPort, 4464); }},
        {"old password still reads", "<vr_data ftpHost=\"h\" ftpPassword=\"pw\"/>",
         [](const VVRSettings& s) { EXPECT_EQ(s.ftpPassword, QStringLiteral("pw")); }},
        {"True and 1 are false", "<vr_data vr_enabled=\"True\" downScale=\"1\" showLoading=\"TRUE\"/>",
         [](const VVRSettings& s) {
             // Only the exact lower-case word counts as true. That is why TRUE switches
             // showLoading off although its default is on.
             EXPECT_FALSE(s.vr_enabled);
             EXPECT_FALSE(s.downScale);
             EXPECT_FALSE(s.showLoading);
         }},
        {"dialog flag without widget flag is ignored",
         "<vr_data iBooksShowDialog=\"false\" animLoop=\"false\"/>",
         [](const VVRSettings& s) {
             // The text says false for both flags, yet the defaults stay: neither is read when it
             // stands alone.
             EXPECT_TRUE(s.iBooksShowDialog);
             EXPECT_TRUE(s.animLoop);
         }},
        {"second element wins",
         "<r><vr_data hFrames=\"5\" name=\"a\" showLoading=\"false\"/><vr_data hFrames=\"7\"/></r>",
         [](const VVRSettings& s) {
             // The elements are read in order into the same record, so a later one overwrites what
             // the earlier one set.
             EXPECT_EQ(s.hFrames, 7);
             EXPECT_TRUE(s.name.isEmpty()); // read whether present or not
             EXPECT_FALSE(s.showLoading);   // only when present: the first one's stays
         }},
        {"broken XML keeps what was read before the fault", "<vr_data hFrames=\"5\"/><vr_data",
         [](const VVRSettings& s) { EXPECT_EQ(s.hFrames, 5); }},
        {"angles and numbers", "<vr_data uAngleBegin=\"-45.5\" uAngleEnd=\"x\" width=\"12px\"/>",
         [](const VVRSettings& s) {
             EXPECT_EQ(s.uAngleBegin, -45.5f);
             // A number that does not parse as a whole gives 0, not the default and not its
             // leading digits: 12px is 0 and not 12.
             EXPECT_EQ(s.uAngleEnd, 0.0f);
             EXPECT_EQ(s.width, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(fromXml(c.xml));
    }
}

// A scene asking for more frames than the wizard offers (70000 x 70000 would be 4.9 billion, an
// overflow of 32 bits) keeps the default counts and says so.
TEST(VRSettingsRecord, FrameCountsOutsideTheWizardsRangeReadAsTheDefaults)
{
    // The warnings column counts refused values, so a record with both counts out of range gives
    // two.
    struct Case {
        const char* xml;
        int32_t hFrames, vFrames;
        int warnings;
    };
    // Columns and rows are judged separately: 361 by 1 falls back to 18 columns but keeps its one
    // row. The limits are tried at the edge, 360 against 361 and 3600 against 3601, and the larger
    // one holds only for the animation type.
    const Case cases[] = {
        {"<vr_data hFrames=\"70000\" vFrames=\"70000\"/>", 18, 9, 2},
        {"<vr_data hFrames=\"360\" vFrames=\"360\"/>", 360, 360, 0},
        {"<vr_data hFrames=\"361\" vFrames=\"1\"/>", 18, 1, 1},
        {"<vr_data hFrames=\"-5\" vFrames=\"0\"/>", 18, 9, 2},
        {"<vr_data hFrames=\"2147483647\" vFrames=\"2\"/>", 18, 2, 1},
        // An animation turntable runs up to 3600 frames in its one row.
        {"<vr_data vrType=\"6\" hFrames=\"3600\" vFrames=\"1\"/>", 3600, 1, 0},
        {"<vr_data vrType=\"6\" hFrames=\"3601\" vFrames=\"1\"/>", 18, 1, 1},
        {"<vr_data vrType=\"1\" hFrames=\"3600\" vFrames=\"1\"/>", 18, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // Created before the text is read and anew for each case, so it collects that case's
        // warnings alone.
        QtMessages messages;
        const VVRSettings s = fromXml(c.xml);
        EXPECT_EQ(s.hFrames, c.hFrames);
        EXPECT_EQ(s.vFrames, c.vFrames);
        // Filtered by wording, so an unrelated Qt warning does not upset the count. The phrase
        // must stay in the message.
        EXPECT_EQ(messages.warnings.filter(QStringLiteral("frame count")).size(), c.warnings);
    }
}

TEST(VRSettingsRecord, TextThatIsNotHexOrNotXmlGivesTheDefaults)
{
    // The first two are not hex; the other two are, but what they hold is not XML. All must end at
    // the defaults, without a trace of the record set before.
    for (const char* text : {"zz zz", "not hex at all", "3c3c3c", "48656c6c6f"}) {
        SCOPED_TRACE(text);
        VVRSettings s = edited();
        s.fromText(text);
        EXPECT_EQ(s.hFrames, 18);
        EXPECT_EQ(s.name_of_div, QStringLiteral("VistrelVR"));
        EXPECT_TRUE(s.name.isEmpty());
    }
    // Hex in capitals with separators reads as well.
    VVRSettings s;
    // Qt's hex decoding skips characters that are not hex digits and accepts both cases, so
    // separators and capitals do no harm.
    s.fromText(QByteArray("<vr_data hFrames=\"3\"/>").toHex(' ').toUpper().constData());
    EXPECT_EQ(s.hFrames, 3);
}
