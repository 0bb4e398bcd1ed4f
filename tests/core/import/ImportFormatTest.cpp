// Model files are told by their extension; the options record keeps a bounded animation path.
#include "VImportFormat.h"
#include "VImport_parm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// One file name and what is_import_extension must make of it. The kinds are pointers to members,
// so the table can name a flag that the test reads from its own format; both are null for a
// refused name.
struct ExtensionCase {
    const char* name;
    bool importable;
    bool VImportFormat::*kind;
    bool VImportFormat::*second; // a second kind flag, or null
    // Properties: tessellation, accurate, parts, importer choice, camera, NURBS.
    bool properties[6];
};

// Upper-case names check that case is ignored. A number after the extension is looked through, so
// part.prt.7 is importable where part.txt.7 is not, and plain .prt and .asm set two kinds at once.
const ExtensionCase kExtensions[] = {
    {"MODEL.STP", true, &VImportFormat::step, nullptr, {1, 1, 0, 0, 0, 1}},
    {"model.stpz", true, &VImportFormat::step, nullptr, {1, 1, 0, 0, 0, 1}},
    {"part.sldprt", true, &VImportFormat::solidworks, nullptr, {1, 1, 0, 1, 0, 1}},
    {"part.prt.7", true, &VImportFormat::proe, nullptr, {1, 1, 0, 0, 0, 1}},
    {"part.prt", true, &VImportFormat::proe, &VImportFormat::nx, {1, 1, 0, 0, 0, 1}},
    {"assembly.asm", true, &VImportFormat::proe, &VImportFormat::solidedge, {1, 1, 0, 1, 0, 1}},
    {"scene.bip", true, &VImportFormat::scene, nullptr, {0, 0, 0, 0, 1, 0}},
    {"job.TSK", true, &VImportFormat::scene, nullptr, {0, 0, 0, 0, 1, 0}},
    {"mesh.obj", true, &VImportFormat::obj, nullptr, {0, 0, 1, 0, 0, 0}},
    {"wing.igs", true, &VImportFormat::iges, nullptr, {1, 1, 1, 0, 0, 1}},
    {"shape.3dm", true, &VImportFormat::rhino, nullptr, {0, 0, 0, 0, 0, 1}},
    {"rig.mb", true, &VImportFormat::maya, nullptr, {1, 0, 0, 0, 0, 0}},
    {"print.stl", true, &VImportFormat::stl, nullptr, {0, 0, 0, 0, 0, 0}},
    {"paper.pdf", true, &VImportFormat::pdf, nullptr, {0, 0, 0, 0, 0, 0}},
    {"part.txt.7", false, nullptr, nullptr, {}},
    {"model.txt", false, nullptr, nullptr, {}},
    {"model", false, nullptr, nullptr, {}},
};

} // namespace

TEST(ImportFormat, ExtensionsGiveTheirKindAndProperties)
{
    for (const ExtensionCase& c : kExtensions) {
        SCOPED_TRACE(c.name);
        VImportFormat format;
        std::memset(&format, 0xFF, sizeof format); // the call must clear what it does not set
        ASSERT_EQ(is_import_extension(&format, c.name), c.importable);
        int kinds = 0;
        // Counts the kinds by walking 27 neighbouring bools from proe, so it depends on their
        // order in the struct; a flag added among them needs the 27 changed. A count of 2 for
        // part.prt shows that no kind beyond its two named ones is set.
        const bool* flags = &format.proe;
        for (int i = 0; i < 27; ++i)
            kinds += flags[i] ? 1 : 0;
        EXPECT_EQ(kinds, (c.kind ? 1 : 0) + (c.second ? 1 : 0));
        if (c.kind) {
            EXPECT_TRUE(format.*c.kind);
        }
        if (c.second) {
            EXPECT_TRUE(format.*c.second);
        }
        // Refused names are held to this too: their empty list means six false values, so the 0xFF
        // filling must be gone after a refusal as well.
        EXPECT_EQ(format.hasTessellation, c.properties[0]);
        EXPECT_EQ(format.hasAccurateTessellation, c.properties[1]);
        EXPECT_EQ(format.hasPartsOption, c.properties[2]);
        EXPECT_EQ(format.hasImporterChoice, c.properties[3]);
        EXPECT_EQ(format.hasCameraOption, c.properties[4]);
        EXPECT_EQ(format.hasNurbsOption, c.properties[5]);
        EXPECT_FALSE(format.reserved);
    }
}

TEST(ImportFormat, PdfAndNxAloneHaveNoImporter)
{
    VImportFormat format;
    ASSERT_TRUE(is_import_extension(&format, "paper.pdf"));
    EXPECT_FALSE(format.hasImporter());
    // The pdf flag is still set here, so this covers pdf and nx together; adding stl turns the
    // answer.
    format.nx = true;
    EXPECT_FALSE(format.hasImporter());
    format.stl = true;
    EXPECT_TRUE(format.hasImporter());
}

// The names share the .asm extension, so the contents must decide. The three-byte case matches the
// signature as far as it goes and must still be refused.
TEST(ImportFormat, OleCompoundFilesAreToldByTheirFirstFourBytes)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const struct {
        const char* name;
        std::string bytes;
        bool ole;
    } cases[] = {
        {"ole.asm", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), true},
        {"text.asm", "ISO-10303-21;", false},
        {"short.asm", std::string("\xD0\xCF\x11", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / (std::to_string(::getpid()) + c.name)).string();
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the check opens the file.
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(is_ole_compound_file(path.c_str()), c.ole);
        std::filesystem::remove(path);
    }
    EXPECT_FALSE(is_ole_compound_file((folder / "no-such-file.asm").string().c_str()));
}

TEST(ImportParm, AnimationPathKeepsAtMost1023BytesOfWholeCharacters)
{
    const std::string fits(1023, 'a');
    // 1022 letters plus a two-byte character make 1024 bytes. Cutting at 1023 would leave half the
    // character, so the expected path drops back to 1022 bytes.
    const std::string cutInCharacter = std::string(1022, 'a') + "\xC3\xA9"; // "é" would end at byte 1024
    const std::string longer = std::string(1500, 'b');
    const struct {
        const std::string& path;
        std::string kept;
    } cases[] = {
        {fits, fits},
        {cutInCharacter, std::string(1022, 'a')},
        {longer, std::string(1023, 'b')},
    };
    for (const auto& c : cases) {
        VImport_parm parm;
        parm.set_animation_file(c.path.c_str());
        EXPECT_EQ(std::string(parm.animation_file), c.kept);
    }
}
