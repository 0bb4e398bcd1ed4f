// Shader and installer parameter edits: which parameters are copied, deep copies, writing
// back (values, sub-shaders, the material's slots and the lighting report), the queued edit
// commands and a material edit seen in a render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_edit_commands.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_memory.h"
#include "defs/tvk_installer.h"
#include "scene/tvk_animation.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"

namespace
{

// A shader type of our own with one parameter of each kind the edits treat differently.
tvkShader_parameter_def probe_rows[] = {
    {"tint", tvkCOLOR, "-color- -tex-", "0.5 0.5 0.5", 0, 12},
    {"secret", tvkFLOAT, "-hide- -limits,0,1-", "0.25", 16, 4},
    {"odd", tvkTYPE4, "", nullptr, 24, 4},
    {"orientation", tvkMATRIX, "", nullptr, 32, 128},
    {"gain", tvkFLOAT, "-specular-", "2", 160, 4},
    {"map", tvkSHADER, "", nullptr, 168, 8},
};
// Six rows and 176 bytes of values: the last row, "map", starts at 168 and takes 8. Both numbers
// must be kept in step with the rows above.
const tvkShader_definition probe_definition = {"edit_probe", tvkSHADER_MATERIAL, probe_rows, 6, 176};

// A colour lies directly in the entry, so the result points into the edit and is valid only as
// long as the edit lives.
float* color_of(tvkShader_edit_parm& entry)
{
    return reinterpret_cast<float*>(entry.value);
}

// A matrix entry holds a pointer to the 16 doubles instead of the numbers themselves. A clone
// therefore needs a matrix of its own, or two edits would share one.
double* matrix_of(tvkShader_edit_parm& entry)
{
    return *reinterpret_cast<double**>(entry.value);
}

// One deleter serves both kinds of edit. An edit held this way must not also be given to a free
// command, which would delete it a second time.
struct Deleter {
    void operator()(tvkShader_edit* edit) const { delete edit; }
    void operator()(tvkInstaller_edit* edit) const { delete edit; }
};
using ShaderEdit = std::unique_ptr<tvkShader_edit, Deleter>;
using InstallerEdit = std::unique_ptr<tvkInstaller_edit, Deleter>;

} // namespace

TEST(ShaderEdit, HiddenAndUnknownParametersAreLeftOutButIndexesKept)
{
    tvkShader probe(&probe_definition);
    ShaderEdit edit(tvkShader_edit::build(nullptr, &probe));
    ASSERT_NE(edit, nullptr);
    std::vector<std::string> names;
    std::vector<int> indexes;
    for (const tvkShader_edit_parm& entry : edit->entries) {
        names.emplace_back(entry.name);
        indexes.push_back(entry.index);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tint", "orientation", "gain", "map"}));
    // "secret" is left out for its "-hide-" hint and "odd" for its type. The others keep their
    // position in the definition, because that is how a value finds its way back to the shader.
    EXPECT_EQ(indexes, (std::vector<int>{0, 3, 4, 5}));
    EXPECT_EQ(edit->count, 4);
    EXPECT_EQ(edit->flags, tvkShader_edit::HasColor | tvkShader_edit::HasSpecular | tvkShader_edit::NotLight);
    EXPECT_EQ(edit->entry("tint")->flags, tvkShader_edit_parm::TextureHint | tvkShader_edit_parm::ColorHint);
    EXPECT_FLOAT_EQ(color_of(*edit->entry("tint"))[1], 0.5f);
    EXPECT_EQ(edit->entry("tint")->offset, 0);
    // Offsets are those of the definition as well; they are not packed together when a row is left
    // out.
    EXPECT_EQ(edit->entry("gain")->offset, 160);
    EXPECT_EQ(edit->entry("map")->sub_edit, nullptr);
}

TEST(ShaderEdit, NameIsCutAtThirtyCharacters)
{
    // The name has 39 characters; the copy keeps the first 30 and stays a terminated string.
    tvkShader_parameter_def rows[] = {{"a_parameter_name_of_forty_characters_xx", tvkFLOAT, "", "1", 0, 4}};
    const tvkShader_definition definition = {"long_names", tvkSHADER_MATERIAL, rows, 1, 8};
    tvkShader shader(&definition);
    ShaderEdit edit(tvkShader_edit::build(nullptr, &shader));
    ASSERT_EQ(edit->entries.size(), 1u);
    EXPECT_STREQ(edit->entries[0].name, "a_parameter_name_of_forty_char");
}

TEST(ShaderEdit, CopiesAreIndependentOfEachOther)
{
    tvkShader probe(&probe_definition);
    // Points at the shader's own matrix, so the checks below see directly what apply writes.
    auto* orientation = static_cast<double*>(probe.value(3));
    for (int i = 0; i < 16; ++i)
        orientation[i] = i;

    ShaderEdit first(tvkShader_edit::build(nullptr, &probe));
    // Cloned before the edit is changed, so the copy holds the old values and can serve as the
    // undo.
    ShaderEdit copy(first->clone());
    ASSERT_NE(matrix_of(*copy->entry("orientation")), matrix_of(*first->entry("orientation")));
    matrix_of(*first->entry("orientation"))[5] = 50.0;
    color_of(*first->entry("tint"))[0] = 0.9f;

    // The first edit is applied and then freed; the copy keeps the values it was made with.
    first->apply(nullptr);
    // Freeing the applied edit must take away neither the shader's matrix nor the copy's; both are
    // read next.
    first.reset();
    EXPECT_DOUBLE_EQ(orientation[5], 50.0);
    EXPECT_DOUBLE_EQ(matrix_of(*copy->entry("orientation"))[5], 5.0);
    EXPECT_FLOAT_EQ(color_of(*copy->entry("tint"))[0], 0.5f);

    // Applying the copy puts the old values back (an undo).
    copy->apply(nullptr);
    EXPECT_DOUBLE_EQ(orientation[5], 5.0);
    EXPECT_FLOAT_EQ(static_cast<float*>(probe.value(0))[0], 0.5f);

    // And a copy freed after the original was applied leaves the original alone.
    ShaderEdit original(tvkShader_edit::build(nullptr, &probe));
    ShaderEdit undo(original->clone());
    matrix_of(*original->entry("orientation"))[0] = -1.0;
    original->apply(nullptr);
    // The reverse order of freeing: here the copy goes first and the original is used afterwards.
    undo.reset();
    EXPECT_DOUBLE_EQ(matrix_of(*original->entry("orientation"))[0], -1.0);
    EXPECT_DOUBLE_EQ(orientation[0], -1.0);
}

TEST(ShaderEdit, SubShadersAreEditedAndKeptOnWriteBack)
{
    tvkShader probe(&probe_definition);
    tvkShader texture(tvk_shader_definition_find("tvk_plastic"));
    tvkShader held(tvk_shader_definition_find("tvk_plastic"));
    // There are two ways to hang a shader on a parameter: attached beside a value, as here on the
    // colour, or held as the value itself, as for "map" below.
    probe.set_sub_shader(0, &texture); // a texture on the colour
    tvkShader* held_pointer = &held;
    // The value of "map" is a pointer, so the bytes of the pointer are copied in, not the shader.
    std::memcpy(probe.value(5), &held_pointer, sizeof held_pointer);

    ShaderEdit edit(tvkShader_edit::build(nullptr, &probe));
    tvkShader_edit* on_tint = edit->entry("tint")->sub_edit;
    tvkShader_edit* on_map = edit->entry("map")->sub_edit;
    ASSERT_NE(on_tint, nullptr);
    ASSERT_NE(on_map, nullptr);
    EXPECT_EQ(on_tint->shader, &texture);
    EXPECT_EQ(on_map->shader, &held);

    color_of(*on_tint->entry("diffuse"))[2] = 0.75f;
    // Only the outer edit is applied; the changed colour in the texture's edit must be carried
    // along with it.
    edit->apply(nullptr);
    EXPECT_EQ(probe.sub_shader(0), &texture);
    EXPECT_EQ(probe.sub_shader(5), nullptr) << "a shader held in the value needs no sub-shader";
    EXPECT_FLOAT_EQ(static_cast<float*>(texture.value(texture.parameter_index("diffuse")))[2], 0.75f);
}

TEST(ShaderEdit, ACycleOfShadersEndsTheTree)
{
    tvkShader probe(&probe_definition);
    tvkShader* self = &probe;
    // The probe now holds itself, so following "map" never reaches an end and the builder has to
    // stop by a limit.
    std::memcpy(probe.value(5), &self, sizeof self);
    ShaderEdit edit(tvkShader_edit::build(nullptr, &probe));
    int depth = 0;
    for (tvkShader_edit* level = edit.get(); level; level = level->entry("map")->sub_edit)
        ++depth;
    // The test accepts any limit that gives 2 to 99 levels and does not fix the exact depth.
    EXPECT_GT(depth, 1);
    EXPECT_LT(depth, 100);
}

// ---------------------------------------------------------------- on a loaded scene

namespace
{

// Two material ids and one object id in the box scene; they must match that scene's contents.
constexpr int kPlastic = 2, kLamp = 4, kEditedBox = 4097;

// Runs edit commands directly on the loaded box scene and checks their effect on materials,
// animations and a traced pixel. The scene pointer is borrowed from the API and must not be used
// after the base TearDown.
class SceneEdits : public Box_api_test
{
  protected:
    void SetUp() override
    {
        Box_api_test::SetUp();
        scene = api.scene();
    }
    void TearDown() override
    {
        // Releases the render state while the scene it belongs to still exists.
        tvk_render_state_release(scene);
        Box_api_test::TearDown();
    }
    tvkMaterial* material(int id) { return tvk_material_get(scene, id); }
    // Runs an edit command as the render thread does; returns the lighting report.
    bool run(tvkRT_command* command)
    {
        // Starts as false, so a command that reports nothing counts as no change of lighting.
        bool lighting = false;
        EXPECT_TRUE(tvkRT_edit_run_command(nullptr, command, &lighting));
        // Frees the command only. After an apply command the edit still belongs to the caller; the
        // free command is the one that deletes it.
        tvk_free(command);
        return lighting;
    }
    // Colour seen at the middle of the box's front face.
    std::vector<float> box_colour()
    {
        // Prepares the scene anew on each call, so that an edit made since the last one shows.
        // Every failure here returns an empty vector, which is why callers check for three values
        // first.
        if (!tvk_render_prepare(scene, 64, 48))
            return {};
        const double centre[3] = {-0.8, 0.5, -0.5};
        double x = 0, y = 0;
        if (!tvk_pixel_location(scene, centre, &x, &y))
            return {};
        tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
        float rgb[3] = {};
        // Splits the position into a pixel and the place inside it: x = 30.25 means pixel 30 and
        // an offset of 0.25. A ray that hits another object counts as a failure, as its colour
        // would say nothing about the box.
        if (!ray->trace_primary(rgb, std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)) ||
            !ray->hit_object || ray->hit_object->id != kEditedBox)
            return {};
        return {rgb[0], rgb[1], rgb[2]};
    }

    tvkScene* scene = nullptr;
};

} // namespace

TEST_F(SceneEdits, DiffuseColourEditTurnsTheObjectThatColour)
{
    const std::vector<float> before = box_colour();
    ASSERT_EQ(before.size(), 3u);
    ASSERT_GT(before[0], before[2]) << "the box starts red";

    ShaderEdit edit(api.get_shader_edit(kPlastic, nullptr));
    ASSERT_NE(edit, nullptr);
    float* diffuse = color_of(*edit->entry("diffuse"));
    // Only red and blue are changed; green keeps the value copied from the shader.
    diffuse[0] = 0.05f;
    diffuse[2] = 0.8f;
    // Plastic gives off no light, so the edit must not report a change of lighting.
    EXPECT_FALSE(run(tvkRT_edit_command(RTC_APPLY_SHADER_EDIT, edit.get())));

    const std::vector<float> after = box_colour();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(after[2], after[0]) << "and turns blue";
    EXPECT_GT(after[2], after[1]);
}

TEST_F(SceneEdits, LightingChangeIsReportedWhenALightShaderComesGoesOrChanges)
{
    // Both shaders are remembered before the loop, since the cases move them between the
    // materials.
    tvkShader* plastic = material(kPlastic)->shader();
    tvkShader* lamp = material(kLamp)->shader();
    struct Case {
        const char* name;
        int material;
        tvkShader* shader;
        bool lighting;
        bool second_slot;
    };
    // The cases build on one another: the third leaves plastic on the lamp's material, and the
    // fourth puts the lamp's shader on the plastic one. A null shader asks for an edit of the one
    // the material has now.
    const Case cases[] = {
        {"plastic edited", kPlastic, nullptr, false, false},
        {"lamp edited", kLamp, nullptr, true, true},
        {"lamp replaced by plastic", kLamp, plastic, true, false},
        {"plastic replaced by the lamp", kPlastic, lamp, true, true},
    };
    for (const Case& c : cases) {
        ShaderEdit edit(api.get_shader_edit(c.material, c.shader));
        ASSERT_NE(edit, nullptr) << c.name;
        EXPECT_EQ(run(tvkRT_edit_command(RTC_APPLY_SHADER_EDIT, edit.get())), c.lighting) << c.name;
        EXPECT_EQ(material(c.material)->shader(), edit->shader) << c.name;
        // A light shader also fills the second slot. When plastic takes its place, the slot must
        // be emptied again.
        EXPECT_EQ(material(c.material)->shaders[1], c.second_slot ? edit->shader : nullptr) << c.name;
    }
    ShaderEdit forced(api.get_shader_edit(kPlastic, plastic));
    // With this flag even a shader that is no light goes into the second slot.
    forced->flags |= tvkShader_edit::SecondSlot;
    run(tvkRT_edit_command(RTC_APPLY_SHADER_EDIT, forced.get()));
    EXPECT_EQ(material(kPlastic)->shaders[1], plastic);
}

TEST_F(SceneEdits, QueuedEditsAndTheirFailures)
{
    // An unknown id, a missing edit and a missing item are answered with null or false, and the id
    // with a warning too.
    EXPECT_EQ(api.get_shader_edit(77, nullptr), nullptr);
    EXPECT_NE(sink.texts("warning").find("Cannot find material with id 77\n"), std::string::npos);
    EXPECT_FALSE(api.apply_shader_edit(nullptr));
    EXPECT_EQ(api.get_installer_edit(nullptr), nullptr);

    // Held as a plain pointer, because the free command at the end deletes it; a smart pointer
    // would do so again.
    tvkShader_edit* edit = api.get_shader_edit(kPlastic, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(api.apply_shader_edit(edit));
    // Applying through the API only queues a command, so the queue cannot be idle now.
    EXPECT_FALSE(api.context()->queue_idle());
    // The free command deletes the edit on the render thread.
    tvkRT_command* free_command = tvkRT_edit_command(RTC_FREE_SHADER_EDIT, edit);
    run(free_command);
}

TEST_F(SceneEdits, InstallerParametersRoundTrip)
{
    tvkAnimation spin(tvk_installer_find("turntable"), "turntable", "spin");
    tvkGroup_item item(scene, tvkITEM_ANIMATION);
    item.animation = &spin;

    InstallerEdit edit(api.get_installer_edit(&item));
    ASSERT_NE(edit, nullptr);
    // Unlike a shader edit, which leaves some parameters out, an installer edit has an entry for
    // every one.
    ASSERT_EQ(edit->entries.size(), static_cast<size_t>(spin.parameter_count()));
    for (const tvkShader_edit_parm& entry : edit->entries) {
        EXPECT_STREQ(entry.help, "no help");
        EXPECT_EQ(entry.flags, 0);
        EXPECT_EQ(entry.sub_edit, nullptr);
    }
    tvkShader_edit_parm* degrees = edit->entry("degrees");
    ASSERT_NE(degrees, nullptr);
    float value = 0.0f;
    // The entry stores raw bytes, so the float is copied out, and later back in, rather than read
    // through a cast.
    std::memcpy(&value, degrees->value, sizeof value);
    EXPECT_FLOAT_EQ(value, 360.0f);

    // Taken while the angle is still 360; applying it after the change to 180 restores the old
    // angle.
    InstallerEdit undo(edit->clone());
    value = 180.0f;
    std::memcpy(degrees->value, &value, sizeof value);
    run(tvkRT_edit_command(RTC_APPLY_INSTALLER_EDIT, edit.get()));
    const int index = spin.parameter_index("degrees");
    EXPECT_FLOAT_EQ(*static_cast<const float*>(spin.value(index)), 180.0f);
    run(tvkRT_edit_command(RTC_APPLY_INSTALLER_EDIT, undo.get()));
    EXPECT_FLOAT_EQ(*static_cast<const float*>(spin.value(index)), 360.0f);
}

TEST(ShaderEdit, EachShaderOfAListGetsItsOwnEdit)
{
    tvkShader_parameter_def rows[] = {{"layers", tvkARRAY | tvkSHADER, "", nullptr, 0, 16}};
    const tvkShader_definition definition = {"layered", tvkSHADER_MATERIAL, rows, 1, 16};
    tvkShader layered(&definition);
    tvkShader bottom(tvk_shader_definition_find("tvk_plastic"));
    tvkShader top(tvk_shader_definition_find("tvk_plastic"));
    auto* list = static_cast<tvkArray*>(layered.value(0));
    // The array needs memory from tvk_malloc because the shader frees it; the two shaders it
    // points to are local variables and are not part of that block.
    list->data = tvk_malloc(2 * sizeof(tvkShader*)); // freed by the shader
    list->count = 2;
    static_cast<tvkShader**>(list->data)[0] = &bottom;
    static_cast<tvkShader**>(list->data)[1] = &top;

    ShaderEdit edit(tvkShader_edit::build(nullptr, &layered));
    tvkShader_edit_parm* layers = edit->entry("layers");
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->sub_edit_list.size(), 2u);
    EXPECT_EQ(layers->sub_edit_list[0]->shader, &bottom);
    EXPECT_EQ(layers->sub_edit_list[1]->shader, &top);

    ShaderEdit copy(edit->clone());
    ASSERT_EQ(copy->entry("layers")->sub_edit_list.size(), 2u);
    // Cloning goes down into the list too: the copy has sub-edits of its own.
    EXPECT_NE(copy->entry("layers")->sub_edit_list[1], layers->sub_edit_list[1]);

    *reinterpret_cast<float*>(layers->sub_edit_list[1]->entry("roughness")->value) = 0.7f;
    // The change was made in the second sub-edit, so it must arrive in the top shader, and the
    // list itself must keep its two entries.
    edit->apply(nullptr);
    EXPECT_FLOAT_EQ(*static_cast<float*>(top.value(top.parameter_index("roughness"))), 0.7f);
    EXPECT_EQ(list->count, 2);
}
