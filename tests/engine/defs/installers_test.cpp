/*
 * Checks the animation installers that the registry hands out by name: their parameter tables, the
 * memory layout of an instance, and typed reads and writes through it. One table of expected
 * installers drives the table and layout tests, while the tests of values work on instance blocks
 * that they own, from creation to release. A small installer defined here covers the registry and
 * the layout that the base class gives when a subclass adds none of its own. The registry is
 * shared by the whole program, so a name added by a test has to be removed again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "defs/tvk_animation_installer.h"
#include "defs/tvk_installer.h"
#include "runtime/tvk_memory.h"
#include "base/tvk_types.h"

namespace
{

struct Param {
    const char* name;
    int type;
};

struct Expected_installer {
    const char* name;
    int kind;
    std::vector<Param> parameters; // the installer's own, before the common timing ones
};

// The order inside each list matters, since the parameters are compared by index. The three timing
// parameters are left out here and looked up by name instead.
const std::vector<Expected_installer> k_installers = {
    {"translation", 0, {{"translation", tvkCOLOR}, {"world_space", tvkBOOLEAN}}},
    {"rotation",
     1,
     {{"degrees", tvkFLOAT},
      {"axis", tvkINT},
      {"world_space", tvkBOOLEAN},
      {"pivot_id", tvkINT},
      {"pivot_mode", tvkINT}}},
    {"turntable",
     2,
     {{"degrees", tvkFLOAT}, {"center_mode", tvkINT}, {"pivot_id", tvkINT}, {"pivot_mode", tvkINT}}},
    {"orbit", 1, {{"degrees", tvkFLOAT}, {"axis", tvkINT}}},
    {"inclination", 1, {{"degrees", tvkFLOAT}, {"axis", tvkINT}}},
    {"dolly", 0, {{"distance", tvkFLOAT}}},
    {"fade", 5, {{"fade from", tvkFLOAT}, {"fade to", tvkFLOAT}}},
    {"material_color",
     5,
     {{"material_id", tvkINT}, {"parameter", tvkSTRING}, {"color1", tvkCOLOR}, {"color2", tvkCOLOR}}},
    {"camera_switch_event", 6, {{"camera1", tvkSTRING}, {"camera2", tvkSTRING}}},
    {"vr_object",
     2,
     {{"begin_angle", tvkFLOAT}, {"end_angle", tvkFLOAT}, {"hframes", tvkINT}, {"center_mode", tvkINT}}},
    {"vr_camera",
     2,
     {{"begin_angle", tvkFLOAT}, {"end_angle", tvkFLOAT}, {"hframes", tvkINT}, {"vframes", tvkINT}}},
};

// Gives null both for an unknown name and for an installer of another class, so one check by the
// caller covers both.
const tvkAnimation_installer* animation(const char* name)
{
    return dynamic_cast<const tvkAnimation_installer*>(tvk_installer_find(name));
}

// An instance block owned by the test, released (strings freed) at the end.
class Instance
{
  public:
    // The name must belong to an animation installer, because the result of the cast is used
    // unchecked. The block is filled with 0xEE first, so a parameter that create_instance fails to
    // set reads as garbage and not as a plausible zero.
    explicit Instance(const char* installer_name)
        : m_installer(dynamic_cast<tvkAnimation_installer*>(tvk_installer_find(installer_name))),
          m_memory(static_cast<size_t>(m_installer->instance_size()), 0xEE)
    {
        m_installer->create_instance(nullptr, m_memory.data());
    }
    // Runs before the vector frees the block, so the strings are released while their pointers can
    // still be read.
    ~Instance() { m_installer->release_instance(m_memory.data()); }
    void* data() { return m_memory.data(); }
    tvkAnimation_installer* installer() const { return m_installer; }

    // T must have the size of the given type, as the installer writes through an untyped pointer.
    // A failed read is reported and yields zero. A string comes back as a pointer to the
    // instance's own copy, valid until that parameter is replaced or the instance released.
    template <typename T> T get(const char* name, int type)
    {
        T value{};
        EXPECT_TRUE(m_installer->get_parameter(m_memory.data(), name, type, &value)) << name;
        return value;
    }

  private:
    // Must stay declared before m_memory: members are initialised in this order, and the size of
    // the block is asked from the installer.
    tvkAnimation_installer* m_installer;
    std::vector<unsigned char> m_memory;
};

} // namespace

TEST(DefsInstallers, animation_installers_have_their_parameters_and_timing)
{
    for (const Expected_installer& expected : k_installers) {
        SCOPED_TRACE(expected.name);
        const tvkAnimation_installer* installer = animation(expected.name);
        ASSERT_NE(installer, nullptr);
        EXPECT_STREQ(installer->get_name(), expected.name);
        EXPECT_EQ(installer->kind(), expected.kind);

        const tvkInstaller_parameter* table = installer->parameter_table();
        for (int i = 0; i < installer->parameter_count(); ++i)
            EXPECT_LE(std::strlen(table[i].name), 30u) << table[i].name; // edit name limit
        for (size_t i = 0; i < expected.parameters.size(); ++i) {
            EXPECT_STREQ(table[i].name, expected.parameters[i].name);
            EXPECT_EQ(table[i].type, expected.parameters[i].type) << table[i].name;
        }
        for (auto [name, type] :
             {Param{"start_time", tvkFLOAT}, Param{"duration", tvkFLOAT}, Param{"ease", tvkINT}}) {
            // Looked up by name, so the test does not fix where the timing parameters stand in the
            // table.
            int index = installer->parameter_index(name);
            ASSERT_GE(index, 0) << name;
            EXPECT_EQ(table[index].type, type) << name;
        }
        // The table ends with the {0, "", ""} marker right after the last parameter.
        int count = installer->parameter_count();
        // The count leaves out the end marker: translation has 2 of its own and 3 for timing, so
        // 5, and its marker is entry 5.
        EXPECT_EQ(count, static_cast<int>(expected.parameters.size()) + 3);
        EXPECT_EQ(table[count].type, 0);
        EXPECT_STREQ(table[count].name, "");
        EXPECT_STREQ(table[count].help, "");
    }
}

TEST(DefsInstallers, instance_layout_is_aligned_and_disjoint)
{
    for (const Expected_installer& expected : k_installers) {
        SCOPED_TRACE(expected.name);
        const tvkAnimation_installer* installer = animation(expected.name);
        // Walks the parameters in table order. Each must begin at or after the end of the one
        // before, which allows padding but no overlap.
        int end_of_previous = 0;
        for (int i = 0; i < installer->parameter_count(); ++i) {
            int offset = -1, length = -1;
            ASSERT_TRUE(installer->parameter_layout(i, &offset, &length));
            int type = installer->parameter_table()[i].type;
            EXPECT_EQ(length, tvk_parameter_type_size(type));
            EXPECT_GE(offset, end_of_previous);
            // A string parameter is stored as a pointer and needs 8-byte alignment; the others are
            // made of 4-byte values.
            EXPECT_EQ(offset % (type == tvkSTRING ? 8 : 4), 0);
            end_of_previous = offset + length;
        }
        EXPECT_LE(end_of_previous, installer->instance_size());
        // One past the last index and -1 are both refused, and the null outputs show that neither
        // is written in that case.
        EXPECT_FALSE(installer->parameter_layout(installer->parameter_count(), nullptr, nullptr));
        EXPECT_FALSE(installer->parameter_layout(-1, nullptr, nullptr));
    }
}

TEST(DefsInstallers, new_instance_holds_the_defaults)
{
    Instance vr("vr_object");
    EXPECT_EQ(vr.get<int32_t>("center_mode", tvkINT), 2);
    EXPECT_FLOAT_EQ(vr.get<float>("end_angle", tvkFLOAT), 360.0f);

    Instance rotation("rotation");
    // The two instances start from the same 0xEE filling, so both -1 and 0 must have been written
    // on creation.
    EXPECT_EQ(rotation.get<int32_t>("pivot_id", tvkINT), -1);
    EXPECT_EQ(rotation.get<int32_t>("world_space", tvkBOOLEAN), 0);

    Instance material("material_color");
    EXPECT_EQ(material.get<int32_t>("material_id", tvkINT), -1);
    // The slot has to be null from the start, because replacing or releasing a string frees what
    // the slot points to.
    EXPECT_EQ(material.get<const char*>("parameter", tvkSTRING), nullptr); // never set
}

TEST(DefsInstallers, typed_writes_convert_compatible_types_and_refuse_others)
{
    Instance turntable("turntable");
    tvkAnimation_installer* installer = turntable.installer();

    // A whole number widens to the float parameter without loss.
    int32_t whole = -720;
    EXPECT_TRUE(installer->set_parameter(turntable.data(), "degrees", tvkINT, &whole));
    EXPECT_FLOAT_EQ(turntable.get<float>("degrees", tvkFLOAT), -720.0f);

    float fraction = 1.9f; // truncated toward zero, as a C cast would
    EXPECT_TRUE(installer->set_parameter(turntable.data(), "center_mode", tvkFLOAT, &fraction));
    EXPECT_EQ(turntable.get<int32_t>("center_mode", tvkINT), 1);

    const char* text = "Model";
    EXPECT_FALSE(installer->set_parameter(turntable.data(), "center_mode", tvkSTRING, text));
    EXPECT_FALSE(installer->set_parameter(turntable.data(), "no such", tvkINT, &whole));
    EXPECT_FALSE(installer->set_parameter(nullptr, "degrees", tvkINT, &whole));
    float colour[3] = {1, 2, 3};
    // Three floats do not become one: the colour is refused and not cut down to its first
    // component.
    EXPECT_FALSE(installer->set_parameter(turntable.data(), "degrees", tvkCOLOR, colour));
    // The 1 is what the converted 1.9 left behind.
    EXPECT_EQ(turntable.get<int32_t>("center_mode", tvkINT), 1); // refused writes changed nothing
}

TEST(DefsInstallers, strings_are_owned_copies_across_set_copy_and_release)
{
    Instance event("camera_switch_event");
    tvkAnimation_installer* installer = event.installer();
    std::string name = "Front";
    ASSERT_TRUE(installer->set_parameter(event.data(), "camera1", tvkSTRING, name.c_str()));
    // Overwrites the caller's buffer, so the next check fails if the installer kept the pointer
    // and not a copy.
    name = "changed by the caller";
    EXPECT_STREQ(event.get<const char*>("camera1", tvkSTRING), "Front");

    // Replacing a string frees the old copy (checked by the sanitizer build).
    ASSERT_TRUE(installer->set_parameter(event.data(), "camera1", tvkSTRING, "Side"));

    // The target is plain zeroed memory on which create_instance was never called; copy_instance
    // fills it by itself.
    std::vector<unsigned char> copy(static_cast<size_t>(installer->instance_size()));
    installer->copy_instance(event.data(), copy.data());
    const char* copied = nullptr;
    ASSERT_TRUE(installer->get_parameter(copy.data(), "camera1", tvkSTRING, &copied));
    EXPECT_STREQ(copied, "Side");
    EXPECT_NE(copied, event.get<const char*>("camera1", tvkSTRING)); // a deep copy

    // Releasing also clears the slot, so the block can still be read and gives null. The original
    // keeps its string, as the two copies are separate.
    installer->release_instance(copy.data());
    ASSERT_TRUE(installer->get_parameter(copy.data(), "camera1", tvkSTRING, &copied));
    EXPECT_EQ(copied, nullptr);
    EXPECT_STREQ(event.get<const char*>("camera1", tvkSTRING), "Side");
}

namespace
{

// An output-driver style installer: one 32-bit value per parameter from parameter_offset.
class Window_installer : public tvkInstaller
{
  public:
    // Three slots of 4 bytes from offset 8 lie at 8, 12 and 16 and end at 20, within the 24 bytes
    // of the instance.
    Window_installer() : tvkInstaller("test_window") {}
    int instance_size() const override { return 24; }
    int parameter_offset() const override { return 8; }
    const tvkInstaller_parameter* parameter_table() const override
    {
        static const tvkInstaller_parameter table[] = {
            {tvkBOOLEAN, "down_sample", "downsample high resolution images"},
            {tvkBOOLEAN, "animation_mode", "animation mode"},
            {tvkSTRING, "title", "does not fit a 32-bit slot"},
            {0, "", ""}};
        return table;
    }
};

} // namespace

TEST(DefsInstallers, registry_by_name_accepts_other_installers)
{
    // The name must be free at the start, so a registration left over from elsewhere shows here.
    EXPECT_EQ(tvk_installer_find("test_window"), nullptr);
    Window_installer first, second;
    tvk_installer_register("test_window", &first);
    EXPECT_EQ(tvk_installer_find("test_window"), &first);
    EXPECT_EQ(first.parameter_count(), 3);
    EXPECT_EQ(first.parameter_index("animation_mode"), 1);
    EXPECT_EQ(first.parameter_index("missing"), -1);

    tvk_installer_register("test_window", &second); // a later registration replaces
    EXPECT_EQ(tvk_installer_find("test_window"), &second);
    // Also needed for the tests that follow: the registry would otherwise keep a pointer to a
    // local object that dies with this test.
    tvk_installer_register("test_window", nullptr); // and null removes the name
    EXPECT_EQ(tvk_installer_find("test_window"), nullptr);

    EXPECT_EQ(tvk_installer_find(nullptr), nullptr);
    EXPECT_EQ(tvk_installer_find("Translation"), nullptr); // names are case-sensitive
    EXPECT_NE(tvk_installer_find("translation"), nullptr); // built-ins stay
}

TEST(DefsInstallers, default_layout_is_one_32_bit_value_per_parameter)
{
    Window_installer driver;
    // Six 32-bit values are the 24 bytes of instance_size. The first two lie before
    // parameter_offset, so the slots begin at memory[2].
    int32_t memory[6] = {0, 0, 0, 0, 0, 0};
    int32_t on = 1;
    ASSERT_TRUE(driver.set_parameter(memory, "animation_mode", tvkBOOLEAN, &on));
    EXPECT_EQ(memory[3], 1); // parameter_offset 8 + 4 × index 1
    // A boolean asks whether the value is non-zero, so 0.5 gives 1, where truncation would give 0.
    float half = 0.5f;
    ASSERT_TRUE(driver.set_parameter(memory, "down_sample", tvkFLOAT, &half));
    EXPECT_EQ(memory[2], 1);
    // A pointer does not fit a 32-bit slot: refused rather than spilling into the next one.
    EXPECT_FALSE(driver.set_parameter(memory, "title", tvkSTRING, "x"));
    // The title's slot is memory[4]; an 8-byte pointer written there would also have covered
    // memory[5].
    EXPECT_EQ(memory[4], 0);
    EXPECT_EQ(memory[5], 0);
}
