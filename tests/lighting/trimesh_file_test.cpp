/*
 * Tests saving and loading of tvkT triangle mesh files. Most tests either save a mesh and load it
 * back, or assemble a file byte by byte, load it and compare the arrays and the captured messages.
 * Assembled files also cover the other byte order, the fixed version 1 layout and many kinds of
 * damage. Load returns 1 on success; the failing files are expected to give 0, a message and an
 * unchanged mesh. A CaptureSink has to exist before the call whose messages are examined. Stored
 * fixtures and a replay of the fuzz corpus complete the set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "fuzz/tvk_fuzz_tvkt.h"
#include "lighting/tvkTrimesh.h"
#include "mesh_fixtures.h"
#include "runtime/tvk_memory.h"

namespace
{

// Two quads' worth of triangles over five vertices.
const std::vector<float> five_vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0.5f, 1};
// Vertex 4 at (2, 0.5, 1) is used only by the last triangle and sets the upper x and z of the
// bounding box.
const std::vector<int32_t> three_triangles = {0, 1, 2, 0, 2, 3, 1, 4, 2};

// One chunk as found in a saved file. data_at is the offset of its payload from the start of the
// file, just past the tag and the size.
struct Chunk {
    int32_t tag;
    int32_t size;
    size_t data_at;
};

// Walks the chunks that follow the 40 byte header, adding 8 bytes of tag and size plus the payload
// at each step. Sizes are used as written, so this is for files from save_tvk, not for damaged
// ones.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& file)
{
    std::vector<Chunk> chunks;
    // Fewer than 8 bytes left cannot hold a tag and a size, so the walk ends there.
    for (size_t at = 40; at + 8 <= file.size();) {
        Chunk c{};
        // Copied instead of cast, because a byte buffer gives no guarantee of alignment for an
        // int32_t.
        std::memcpy(&c.tag, &file[at], 4);
        std::memcpy(&c.size, &file[at + 4], 4);
        c.data_at = at + 8;
        chunks.push_back(c);
        at += 8 + size_t(c.size);
    }
    return chunks;
}

// Compares the counts and the arrays whose length follows from them. Normals, texture coordinates
// and material names have counts of their own, so tests that use them check them separately. A
// failed ASSERT leaves only this helper; the calling test continues.
void expect_same_mesh(const tvkTrimesh& a, const tvkTrimesh& b)
{
    // The counts must match before the arrays are read, because the lengths taken from a are used
    // for b as well.
    ASSERT_EQ(a.vertex_count, b.vertex_count);
    ASSERT_EQ(a.triangle_count, b.triangle_count);
    const int64_t v = a.vertex_count, t = a.triangle_count;
    EXPECT_EQ(as_vector(a.vertices, v * 3), as_vector(b.vertices, v * 3));
    EXPECT_EQ(as_vector(a.triangles, t * 3), as_vector(b.triangles, t * 3));
    EXPECT_EQ(as_vector(a.materials, t), as_vector(b.materials, t));
    EXPECT_EQ(as_vector(a.smoothing_groups, t), as_vector(b.smoothing_groups, t));
    EXPECT_EQ(as_vector(a.colors, v * 3), as_vector(b.colors, v * 3));
    EXPECT_EQ(as_vector(a.motion_vectors, v * 3), as_vector(b.motion_vectors, v * 3));
    EXPECT_EQ(as_vector(a.texture_triangles, t * 3), as_vector(b.texture_triangles, t * 3));
    EXPECT_EQ(as_vector(a.normal_triangles, t * 3), as_vector(b.normal_triangles, t * 3));
    EXPECT_EQ(a.texture_components, b.texture_components);
}

TEST(TvkFile, ThreeTrianglesWithMaterialsWriteHeaderVerticesTrianglesAndPaddedIds)
{
    Scratch_dir dir;
    tvkTrimesh mesh;
    fill_mesh(mesh, five_vertices, three_triangles);
    // Three 16-bit ids take 6 bytes, which is not a multiple of 4, so this mesh exercises the
    // padding. 65535 is the largest id that fits.
    mesh.materials = heap_ids({7, 0, 65535});
    ASSERT_TRUE(mesh.save_tvk(dir.file("m.tvk").c_str()));

    const std::vector<uint8_t> file = read_bytes(dir.file("m.tvk"));
    // The box below is copied from bytes 16 to 39, so a shorter file must stop the test here.
    ASSERT_GE(file.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<uint8_t>{'t', 'v', 'k', 'T', 0, 2, 0, 0}));
    float box[6];
    // The box is stored as the three minima followed by the three maxima.
    std::memcpy(box, &file[16], 24);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 2, 1, 1}));

    const std::vector<Chunk> chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].tag, 1);
    // 5 vertices * 3 floats * 4 bytes = 60; the triangles below take 3 * 3 * 4 = 36.
    EXPECT_EQ(chunks[0].size, 60);
    EXPECT_EQ(chunks[1].tag, 2);
    EXPECT_EQ(chunks[1].size, 36);
    EXPECT_EQ(chunks[2].tag, 13);
    // The stored size includes the padding: 6 bytes of ids plus the two zero bytes checked next.
    EXPECT_EQ(chunks[2].size, 8);
    EXPECT_EQ(file[chunks[2].data_at + 6], 0);
    EXPECT_EQ(file[chunks[2].data_at + 7], 0);
    // The last chunk must end exactly at the end of the file, with nothing after it.
    EXPECT_EQ(chunks[2].data_at + 8, file.size());

    tvkTrimesh loaded;
    ASSERT_EQ(loaded.load_tvk(dir.file("m.tvk").c_str()), 1);
    expect_same_mesh(mesh, loaded);
}

TEST(TvkFile, EveryOptionalArrayAndNameRoundTrips)
{
    Scratch_dir dir;
    tvkTrimesh mesh;
    fill_mesh(mesh, five_vertices, three_triangles);
    mesh.materials = heap_ids({0, 2, 2});
    mesh.smoothing_groups = heap_ints({1, 1, 4});
    mesh.colors = heap_floats(std::vector<float>(15, 0.25f));
    mesh.motion_vectors = heap_floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // Two normals for five vertices are accepted because normal_triangles index them; without that
    // array the reader wants a normal for each vertex, as a case in bad_files shows.
    mesh.normals = heap_floats({0, 0, 1, 0, 1, 0});
    mesh.normal_count = 2;
    mesh.normal_triangles = heap_ints({0, 0, 0, 1, 1, 1, 0, 1, 0});
    mesh.textures = heap_floats({0, 0, 1, 0, 1, 1, 0.5f, 0.5f});
    mesh.texture_count = 4;
    mesh.texture_components = 2;
    mesh.texture_triangles = heap_ints({0, 1, 2, 0, 2, 3, 1, 3, 2});
    mesh.material_name_count = 3;
    mesh.material_names = static_cast<char**>(tvk_malloc(3 * sizeof(char*)));
    mesh.material_names[0] = tvk_strdup("chrome");
    // A gap in the table: the null entry must come back as null and must not shift the third name
    // to index 1.
    mesh.material_names[1] = nullptr;
    mesh.material_names[2] = tvk_strdup("red paint");
    ASSERT_TRUE(mesh.save_tvk(dir.file("all.tvk").c_str()));

    tvkTrimesh loaded;
    ASSERT_EQ(loaded.load_tvk(dir.file("all.tvk").c_str()), 1);
    expect_same_mesh(mesh, loaded);
    // expect_same_mesh does not cover what follows, so the counts, normals, coordinates and names
    // are compared here.
    EXPECT_EQ(loaded.normal_count, 2);
    EXPECT_EQ(loaded.texture_count, 4);
    EXPECT_EQ(as_vector(loaded.normals, 6), as_vector(mesh.normals, 6));
    EXPECT_EQ(as_vector(loaded.textures, 8), as_vector(mesh.textures, 8));
    ASSERT_EQ(loaded.material_name_count, 3);
    EXPECT_STREQ(loaded.material_names[0], "chrome");
    EXPECT_EQ(loaded.material_names[1], nullptr);
    EXPECT_STREQ(loaded.material_names[2], "red paint");
}

TEST(TvkFile, AtMost256MaterialNamesAreSaved)
{
    // 256 is the last count that is saved. With 257 the names are left out altogether, not cut to
    // 256, yet save_tvk still succeeds and the geometry loads.
    for (int count : {256, 257}) {
        Scratch_dir dir;
        tvkTrimesh mesh;
        fill_mesh(mesh, five_vertices, three_triangles);
        mesh.material_name_count = count;
        mesh.material_names = static_cast<char**>(tvk_malloc(size_t(count) * sizeof(char*)));
        for (int i = 0; i < count; ++i)
            mesh.material_names[i] = tvk_strdup(("m" + std::to_string(i)).c_str());
        CaptureSink sink;
        ASSERT_TRUE(mesh.save_tvk(dir.file("n.tvk").c_str()));
        tvkTrimesh loaded;
        ASSERT_EQ(loaded.load_tvk(dir.file("n.tvk").c_str()), 1);
        if (count == 256) {
            ASSERT_EQ(loaded.material_name_count, 256);
            EXPECT_STREQ(loaded.material_names[255], "m255");
        } else {
            EXPECT_NE(sink.texts("warning").find("Cannot save 257 material names (max is 256)"),
                      std::string::npos);
            EXPECT_EQ(loaded.material_name_count, 0);
        }
    }
}

TEST(TvkFile, FileFromOtherByteOrderLoadsInNativeOrder)
{
    Scratch_dir dir;
    Tvk_bytes be(true);
    be.header(2).counts(4, 2);
    be.chunk(1, be.float_words({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    be.chunk(2, be.words({0, 1, 2, 0, 2, 3}));
    Tvk_bytes ids(true);
    // 258 is 0x0102 and would read as 513 if its two bytes were left unswapped, so these ids show
    // that 16-bit values are swapped in pairs and not as 32-bit words.
    ids.u16(3).u16(258);
    be.chunk(13, ids.bytes());
    be.chunk(3, be.float_words({0, 0, 1, 0, 0, -1}));
    be.chunk(12, be.words({0, 0, 0, 1, 1, 1}));
    be.chunk(10, be.words({5, 6}));
    Tvk_bytes names(true);
    // The integers in front of the text need swapping, but the characters must stay in their
    // order. The single name belongs to index 1, which gives a name count of 2.
    names.i32(1).i32(1).i32(0).raw({'g', 'l', 'a', 's', 's', 0});
    be.chunk(8, names.bytes());
    write_bytes(dir.file("be.tvk"), be.bytes());

    CaptureSink sink;
    tvkTrimesh mesh;
    ASSERT_EQ(mesh.load_tvk(dir.file("be.tvk").c_str()), 1) << sink.texts("warning") << sink.texts("error");
    // The note confirms that the file really took the swapping path.
    EXPECT_NE(sink.texts("note").find("Byte-swapping triangle data"), std::string::npos);
    EXPECT_EQ(mesh.vertex_count, 4);
    EXPECT_EQ(as_vector(mesh.vertices, 12), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(as_vector(mesh.triangles, 6), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(as_vector(mesh.materials, 2), (std::vector<uint16_t>{3, 258}));
    EXPECT_EQ(mesh.normal_count, 2);
    EXPECT_EQ(as_vector(mesh.normals, 6), (std::vector<float>{0, 0, 1, 0, 0, -1}));
    EXPECT_EQ(as_vector(mesh.normal_triangles, 6), (std::vector<int32_t>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(as_vector(mesh.smoothing_groups, 2), (std::vector<int32_t>{5, 6}));
    ASSERT_EQ(mesh.material_name_count, 2);
    EXPECT_STREQ(mesh.material_names[1], "glass");
}

// Version 1: fixed layout with byte-wide material ids, two texture pairs per vertex (only the
// first is kept), normals and motion vectors flagged in the header.
TEST(TvkFile, VersionOneFileLoadsWithFirstTexturePair)
{
    Scratch_dir dir;
    Tvk_bytes v1;
    v1.header(1, 1, 1).i32(0);
    for (int i = 0; i < 6; ++i)
        v1.f32(0);
    // Three vertices, one triangle and two texture pairs per vertex. This layout has no chunk
    // tags, so each block is located only by the counts and flags before it.
    v1.i32(3).i32(1).i32(2);
    v1.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({0, 1, 2}).raw({9});
    // Each vertex has four floats and the pair 9, 9 is to be dropped. The reader must still step
    // over it, or the normals that follow would be read from the wrong place.
    v1.floats({0.1f, 0.2f, 9, 9, 0.3f, 0.4f, 9, 9, 0.5f, 0.6f, 9, 9});
    v1.floats({0, 0, 1, 0, 0, 1, 0, 0, 1});
    v1.floats({1, 1, 1, 2, 2, 2, 3, 3, 3});
    write_bytes(dir.file("v1.tvk"), v1.bytes());

    CaptureSink sink;
    tvkTrimesh mesh;
    ASSERT_EQ(mesh.load_tvk(dir.file("v1.tvk").c_str()), 1);
    const std::string warnings = sink.texts("warning");
    EXPECT_NE(warnings.find("Number of texture pairs beyond 1 is not supported anymore"), std::string::npos);
    EXPECT_NE(warnings.find("File has 2 texture pairs"), std::string::npos);
    EXPECT_EQ(mesh.triangle_count, 1);
    EXPECT_EQ(as_vector(mesh.materials, 1), (std::vector<uint16_t>{9}));
    EXPECT_EQ(mesh.texture_components, 2);
    EXPECT_EQ(as_vector(mesh.textures, 6), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(as_vector(mesh.normals, 9), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(as_vector(mesh.motion_vectors, 9), (std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST(TvkFile, VersionOneWithAbsurdTexturePairCountLoadsWithoutTextures)
{
    Scratch_dir dir;
    Tvk_bytes v1;
    v1.header(1).i32(0);
    for (int i = 0; i < 6; ++i)
        v1.f32(0);
    // 0x7fffffff pairs for 3 vertices would need 0x7fffffff * 3 * 8 bytes, about 51 GB and far
    // beyond 32 bits, while only 16 bytes of coordinates follow.
    v1.i32(3).i32(1).i32(0x7fffffff);
    v1.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({0, 1, 2}).raw({0}).floats({1, 2, 3, 4});
    write_bytes(dir.file("v1.tvk"), v1.bytes());
    CaptureSink sink;
    tvkTrimesh mesh;
    // Losing the textures is not fatal. Truncated vertices or materials in the same layout do fail
    // the load, as the last two cases of bad_files show.
    ASSERT_EQ(mesh.load_tvk(dir.file("v1.tvk").c_str()), 1);
    EXPECT_NE(sink.texts("warning").find("is truncated (reading textures)"), std::string::npos);
    EXPECT_EQ(mesh.textures, nullptr);
    // The component count must drop to 0 together with the array, so that nobody sizes a read from
    // it.
    EXPECT_EQ(mesh.texture_components, 0);
}

TEST(TvkFile, CutLastChunkLoadsWithoutThatArray)
{
    Scratch_dir dir;
    tvkTrimesh mesh;
    fill_mesh(mesh, five_vertices, three_triangles);
    mesh.smoothing_groups = heap_ints({1, 2, 3}); // the last chunk
    ASSERT_TRUE(mesh.save_tvk(dir.file("cut.tvk").c_str()));
    std::vector<uint8_t> file = read_bytes(dir.file("cut.tvk"));
    // The last chunk carries 12 bytes of groups; 7 of them remain, too few for three values.
    file.resize(file.size() - 5);
    write_bytes(dir.file("cut.tvk"), file);

    CaptureSink sink;
    tvkTrimesh loaded;
    ASSERT_EQ(loaded.load_tvk(dir.file("cut.tvk").c_str()), 1);
    EXPECT_NE(sink.texts("warning").find("is truncated!?!"), std::string::npos);
    EXPECT_EQ(loaded.triangle_count, 3);
    // An incomplete array is dropped whole and is not handed over partly filled.
    EXPECT_EQ(loaded.smoothing_groups, nullptr);
    EXPECT_EQ(as_vector(loaded.triangles, 9), three_triangles);
}

// One damaged file. The message is a fragment that must occur somewhere in the warnings or errors
// of the load, and the name labels a failure in the test output.
struct Bad_file {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
};

// Builds the damaged files. Apart from the defect it is named for, a case is kept as close to a
// valid file as needed to reach the check in question.
std::vector<Bad_file> bad_files()
{
    const Tvk_bytes w;
    const std::vector<uint8_t> vertices = w.float_words({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::vector<uint8_t> triangle = w.words({0, 1, 2});
    // Starts a version 2 file with the given vertex and triangle counts and returns it by value,
    // so each case appends its chunks to a separate copy.
    auto v2 = [&](int32_t vc, int32_t tc) {
        Tvk_bytes b;
        b.header(2).counts(vc, tc);
        return b;
    };
    std::vector<Bad_file> cases;
    cases.push_back({"empty", {}, "Failed reading header"});
    cases.push_back({"not tvkT", {'P', 'K', 3, 4, 0, 2, 0, 0, 0, 0}, "is not a tvkT triangle mesh file"});
    cases.push_back(
        {"short header data", Tvk_bytes().header(2).i32(3).bytes(), "Failed reading header data"});
    cases.push_back(
        {"unknown tag", v2(3, 1).chunk(1, vertices).chunk(9, {1, 2, 3, 4}).bytes(), "Unknown TAG '9' !?!"});
    // The count is wrong while the chunk itself is complete, so the counts need a check of their
    // own.
    cases.push_back({"negative count", v2(-3, 1).chunk(1, vertices).bytes(), "negative counts"});
    // The third argument replaces the size written in front of the payload; the 36 bytes of
    // vertices still follow.
    cases.push_back({"negative chunk size", v2(3, 1).chunk(1, vertices, -12).bytes(), "negative size"});
    // Four vertices need 4 * 12 = 48 bytes, but the chunk holds three vertices in 36.
    cases.push_back({"vertex chunk shorter than count",
                     v2(4, 1).chunk(1, vertices).chunk(2, triangle).bytes(), "holds 36 bytes but 48"});
    // Tag 7 stores one byte per triangle and tag 13 below stores two: 2 triangles need 2 bytes
    // there, 3 triangles need 6 here.
    cases.push_back({"byte ids shorter than count", v2(3, 2).chunk(1, vertices).chunk(7, {1}).bytes(),
                     "holds 1 bytes but 2"});
    cases.push_back({"short id chunk", v2(3, 3).chunk(1, vertices).chunk(13, {1, 0, 2, 0}).bytes(),
                     "holds 4 bytes but 6"});
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
    cases.push_back({"triangle index beyond vertices",
                     v2(3, 1).chunk(1, vertices).chunk(2, w.words({0, 1, 3})).bytes(), "triangle indices"});
    cases.push_back({"negative triangle index",
                     v2(3, 1).chunk(1, vertices).chunk(2, w.words({0, -1, 2})).bytes(), "triangle indices"});
    // A single coordinate pair allows only index 0, while the last corner asks for 1.
    cases.push_back({"texture triangle beyond textures",
                     v2(3, 1)
                         .chunk(1, vertices)
                         .chunk(2, triangle)
                         .chunk(4, w.float_words({0, 0}))
                         .chunk(11, w.words({0, 0, 1}))
                         .bytes(),
                     "texture triangle indices"});
    // Without normal triangles the normals belong to the vertices one by one, so one normal for
    // three vertices is too few.
    cases.push_back(
        {"fewer vertex normals than vertices",
         v2(3, 1).chunk(1, vertices).chunk(2, triangle).chunk(3, w.float_words({0, 0, 1})).bytes(),
         "fewer vertex normals than vertices"});
    cases.push_back({"normal triangles without normals",
                     v2(3, 1).chunk(1, vertices).chunk(2, triangle).chunk(12, w.words({0, 0, 0})).bytes(),
                     "normal triangle indices"});
    cases.push_back({"names without terminating zero",
                     v2(3, 1)
                         .chunk(1, vertices)
                         .chunk(2, triangle)
                         .chunk(8, Tvk_bytes().i32(1).i32(0).i32(0).raw({'a', 'b'}).bytes())
                         .bytes(),
                     "Material names"});
    // The table announces 100 entries in a chunk of 14 bytes, so the count has to be checked
    // against the chunk size before any entry is read.
    cases.push_back({"names table beyond chunk",
                     v2(3, 1)
                         .chunk(1, vertices)
                         .chunk(2, triangle)
                         .chunk(8, Tvk_bytes().i32(100).i32(0).i32(0).raw({'a', 0}).bytes())
                         .bytes(),
                     "Material names"});
    // A huge count with a tiny file: the array is never allocated, the triangles then point
    // past the (missing) vertices.
    cases.push_back(
        {"huge vertex count", v2(0x7fffffff, 1).chunk(1, vertices).chunk(2, triangle).bytes(), "holds"});
    {
        Tvk_bytes v1;
        v1.header(1).i32(0);
        for (int i = 0; i < 6; ++i)
            v1.f32(0);
        // 1000 vertices need 12000 bytes; only 12 are present.
        v1.i32(1000).i32(1).i32(0).floats({1, 2, 3});
        cases.push_back({"version 1 truncated vertices", v1.bytes(), "is truncated (reading vertices)"});
    }
    {
        Tvk_bytes v1;
        v1.header(1).i32(0);
        for (int i = 0; i < 6; ++i)
            v1.f32(0);
        // Everything up to the materials is complete: two triangles need two id bytes and one is
        // there.
        v1.i32(3).i32(2).i32(0).raw(vertices).ints({0, 1, 2, 0, 1, 2}).raw({1});
        cases.push_back({"version 1 truncated materials", v1.bytes(), "is truncated (reading materials)"});
    }
    return cases;
}

TEST(TvkFile, BadFilesFailWithAMessageAndLeaveTheMeshAlone)
{
    Scratch_dir dir;
    for (const Bad_file& bad : bad_files()) {
        SCOPED_TRACE(bad.name);
        write_bytes(dir.file("bad.tvk"), bad.bytes);
        tvkTrimesh mesh;
        // The mesh starts with coordinates that none of the damaged files contain, so any
        // overwriting by a failed load would show.
        fill_mesh(mesh, {5, 5, 5, 6, 6, 6, 7, 7, 8}, {0, 1, 2});
        // A new sink for each case keeps a message of an earlier file from satisfying the search
        // below.
        CaptureSink sink;
        EXPECT_EQ(mesh.load_tvk(dir.file("bad.tvk").c_str()), 0);
        const std::string messages = sink.texts("warning") + sink.texts("error");
        EXPECT_NE(messages.find(bad.message), std::string::npos) << messages;
        EXPECT_NE(messages.find("Failed loading"), std::string::npos);
        EXPECT_EQ(mesh.vertex_count, 3);
        EXPECT_EQ(as_vector(mesh.vertices, 9), (std::vector<float>{5, 5, 5, 6, 6, 6, 7, 7, 8}));
    }
}

TEST(TvkFile, MissingFileFailsWithMessage)
{
    CaptureSink sink;
    tvkTrimesh mesh;
    // A missing file is reported by the return value and a warning, the same way as a damaged one.
    EXPECT_EQ(mesh.load_tvk("/nonexistent/folder/none.tvk"), 0);
    EXPECT_NE(sink.texts("warning").find("Failed opening \"/nonexistent/folder/none.tvk\" for reading!"),
              std::string::npos);
}

TEST(TvkFile, MeshWithoutVerticesOrTrianglesIsNotWritten)
{
    Scratch_dir dir;
    tvkTrimesh empty;
    tvkTrimesh points;
    // One vertex and no triangles, so this mesh gets past the vertex check and reaches the one for
    // triangles.
    fill_mesh(points, {0, 0, 0}, {});
    CaptureSink sink;
    EXPECT_FALSE(empty.save_tvk(dir.file("e.tvk").c_str()));
    EXPECT_FALSE(points.save_tvk(dir.file("e.tvk").c_str()));
    EXPECT_NE(sink.texts("warning").find("Cannot write tvkT triangle mesh without vertices"),
              std::string::npos);
    EXPECT_NE(sink.texts("warning").find("Cannot write tvkT triangle mesh without triangles"),
              std::string::npos);
    // Both refusals must come before any data is written; the two calls share one path, so a
    // single look covers both.
    EXPECT_TRUE(read_bytes(dir.file("e.tvk")).empty());
}

// Every prefix of a full file and every single corrupted byte loads or fails cleanly, and a
// mesh that loads is consistent: its triangles index existing vertices.
TEST(TvkFile, DamagedCopiesOfAFullFileNeverBreakTheReader)
{
    Scratch_dir dir;
    tvkTrimesh mesh;
    fill_mesh(mesh, five_vertices, three_triangles);
    mesh.materials = heap_ids({1, 2, 3});
    mesh.smoothing_groups = heap_ints({1, 2, 3});
    mesh.normals = heap_floats(std::vector<float>(15, 1.0f));
    // One normal per vertex and no normal triangles, which makes the reader's check of the normal
    // count part of the test.
    mesh.normal_count = 5;
    mesh.material_name_count = 1;
    mesh.material_names = static_cast<char**>(tvk_malloc(sizeof(char*)));
    mesh.material_names[0] = tvk_strdup("x");
    ASSERT_TRUE(mesh.save_tvk(dir.file("full.tvk").c_str()));
    const std::vector<uint8_t> full = read_bytes(dir.file("full.tvk"));

    CaptureSink quiet;
    // Either result of the load is accepted. Only a mesh reported as loaded is examined, since its
    // triangle indices will be used to address vertices.
    auto check = [&](const std::vector<uint8_t>& bytes) {
        write_bytes(dir.file("d.tvk"), bytes);
        tvkTrimesh loaded;
        if (loaded.load_tvk(dir.file("d.tvk").c_str()) != 1)
            return;
        for (int c = 0; c < loaded.triangle_count * 3; ++c)
            ASSERT_TRUE(loaded.triangles[c] >= 0 && loaded.triangles[c] < loaded.vertex_count);
    };
    // Starts with an empty file and stops one byte short of the full one, so each possible cut is
    // tried, including cuts inside a chunk's tag or size.
    for (size_t length = 0; length < full.size(); ++length)
        check(std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
    // 0x80 and 0xff set the sign bit when they land in the top byte of a count, size or index,
    // while 0x00 clears a byte and can make such a value smaller.
    for (size_t at = 0; at < full.size(); ++at)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x80), uint8_t(0xff)}) {
            std::vector<uint8_t> bytes = full;
            bytes[at] = value;
            check(bytes);
        }
}

} // namespace

namespace
{

// Files made byte by byte outside our writer: both byte orders give the same mesh.
TEST(TvkFile, HandMadeFixturesLoadInNativeOrder)
{
    for (const char* name : {"quad_little_endian.tvk", "quad_big_endian.tvk"}) {
        SCOPED_TRACE(name);
        CaptureSink quiet;
        tvkTrimesh mesh;
        ASSERT_EQ(mesh.load_tvk((std::string(VISTREL_TEST_DATA) + "/mesh/" + name).c_str()), 1);
        EXPECT_EQ(as_vector(mesh.vertices, 12), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
        EXPECT_EQ(as_vector(mesh.triangles, 6), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(as_vector(mesh.materials, 2), (std::vector<uint16_t>{1, 2}));
        EXPECT_EQ(mesh.normal_count, 4);
        // Element 11 is the z of the fourth normal, the last float of the array, so a short read
        // would show here.
        EXPECT_EQ(mesh.normals[11], 1.0f);
        EXPECT_EQ(mesh.texture_count, 4);
        EXPECT_EQ(mesh.texture_components, 2);
        EXPECT_EQ(as_vector(mesh.textures, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
        EXPECT_EQ(as_vector(mesh.smoothing_groups, 2), (std::vector<int32_t>{7, 8}));
        ASSERT_EQ(mesh.material_name_count, 3);
        // Index 0 has no name in the file; the names start at 1 and the count is still 3.
        EXPECT_EQ(mesh.material_names[0], nullptr);
        EXPECT_STREQ(mesh.material_names[1], "red");
        EXPECT_STREQ(mesh.material_names[2], "blue");
    }
    CaptureSink quiet;
    tvkTrimesh old;
    // The path is joined to the macro by literal concatenation, so VISTREL_TEST_DATA must expand
    // to a string literal.
    ASSERT_EQ(old.load_tvk(VISTREL_TEST_DATA "/mesh/triangle_version1.tvk"), 1);
    EXPECT_EQ(old.triangle_count, 1);
    EXPECT_EQ(as_vector(old.materials, 1), (std::vector<uint16_t>{5}));
    EXPECT_EQ(as_vector(old.textures, 6), (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(old.normals[8], 1.0f);
}

} // namespace

// Replays the reader's fuzz corpus (seeds and findings made once) through the fuzz body, so a
// regression fails here and not only under the fuzzer.
TEST(TvkFile, FuzzCorpusReplaysCleanly)
{
    CaptureSink quiet;
    int files = 0;
    // The loop visits only the files directly inside these folders, and a folder that does not
    // exist makes directory_iterator throw, which fails the test.
    for (const char* folder : {"/fuzz/tvkt_reader", "/mesh"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(VISTREL_TEST_DATA) + folder)) {
            // Notes kept beside the samples are not mesh files and must not add to the count.
            if (entry.path().extension() == ".md")
                continue;
            SCOPED_TRACE(entry.path().string());
            tvk_fuzz::tvkt_file(entry.path().c_str());
            ++files;
        }
    // Empty folders would otherwise let the test pass without reading anything.
    EXPECT_GE(files, 5);
}

// Compaction moves per-vertex texture coordinates with their vertices; the saved file sizes
// its texture chunk by the pair count, so that count must follow too or a reload reads the
// coordinates with the wrong stride.
TEST(TvkFile, CompactedTexturedMeshKeepsItsCoordinatesThroughSaveAndLoad)
{
    Scratch_dir dir;
    tvkTrimesh mesh;
    std::vector<float> vertices, uvs;
    for (int v = 0; v < 6; ++v) {
        // x stores the vertex's original number, so a vertex can still be recognized after
        // compaction has renumbered it.
        vertices.insert(vertices.end(), {float(v), float(v % 2), 0});
        // The coordinates follow from the same number and differ for each vertex: vertex 5 gets u
        // = 0.5 and v = 0.25.
        uvs.insert(uvs.end(), {0.1f * float(v), 1.0f - 0.15f * float(v)});
    }
    // Vertices 1 and 4 are used by no triangle.
    fill_mesh(mesh, vertices, {0, 2, 3, 3, 2, 5});
    mesh.textures = heap_floats(uvs);
    mesh.texture_components = 2;
    mesh.texture_count = 6;
    CaptureSink quiet;
    mesh.remove_unconnected_vertices();
    ASSERT_EQ(mesh.vertex_count, 4);
    EXPECT_EQ(mesh.texture_count, 4);
    ASSERT_TRUE(mesh.save_tvk(dir.file("compact.tvk").c_str()));

    tvkTrimesh loaded;
    ASSERT_EQ(loaded.load_tvk(dir.file("compact.tvk").c_str()), 1);
    ASSERT_EQ(loaded.vertex_count, 4);
    ASSERT_EQ(loaded.triangle_count, 2);
    ASSERT_NE(loaded.textures, nullptr);
    // The corners as they were before compaction. Comparing through loaded.triangles makes the
    // check independent of the order in which the remaining vertices are stored.
    const int original[6] = {0, 2, 3, 3, 2, 5};
    for (int c = 0; c < 6; ++c) {
        const int v = loaded.triangles[c];
        EXPECT_FLOAT_EQ(loaded.vertices[3 * v], float(original[c])) << c;
        EXPECT_FLOAT_EQ(loaded.textures[2 * v], 0.1f * float(original[c])) << c;
        EXPECT_FLOAT_EQ(loaded.textures[2 * v + 1], 1.0f - 0.15f * float(original[c])) << c;
    }
}

TEST(TvkFile, NonFiniteVertexCoordinatesAreRefused)
{
    Scratch_dir dir;
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        tvkTrimesh mesh;
        fill_mesh(mesh, {0, 0, 0, 1, 0, 0, 0, bad, 0}, {0, 1, 2});
        // Saving does not reject the value; the refusal is the reader's task, so the file must be
        // written first.
        ASSERT_TRUE(mesh.save_tvk(dir.file("bad.tvk").c_str()));
        CaptureSink sink;
        tvkTrimesh loaded;
        EXPECT_NE(loaded.load_tvk(dir.file("bad.tvk").c_str()), 1);
        // The target mesh was empty before the call and has to stay that way.
        EXPECT_EQ(loaded.vertex_count, 0);
        EXPECT_NE(sink.texts("error").find("not finite numbers"), std::string::npos);
    }
}
