/*
 * Describes the built-in animations as static parameter tables and wraps each in an installer that
 * can lay out and fill a raw parameter block. The constructor works out the offsets and block size
 * once; create_instance uses them to write the defaults, and parameter_layout gives them to
 * callers that access a block directly. The installers point to the tables without copying them,
 * so a table must outlive its installer. Registration then files the installers in a map by name.
 */
#include "defs/tvk_animation_installer.h"

#include <cstring>
#include <map>
#include <string>

#include "defs/tvk_installer_registry_init.h"
#include "defs/tvk_parameter_value.h"
#include "runtime/tvk_memory.h"
#include "base/tvk_types.h"

tvkAnimation_installer::tvkAnimation_installer(const char* name, int kind,
                                               const tvkAnimation_parameter* parameters, int count)
    : tvkInstaller(name), m_kind(kind), m_parameters(parameters), m_count(count),
      m_table(new tvkInstaller_parameter[count + 1]), m_offsets(new int[count]), m_size(0)
{
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        const tvkAnimation_parameter& p = parameters[i];
        // A null help text becomes an empty string, so readers of the table need no null test for
        // it.
        m_table[i] = {p.type, p.name, p.help ? p.help : ""};
        // Each offset is rounded up to its type's alignment before use. With 8-byte pointers,
        // material_color puts material_id at 0, parameter at 8 (not 4), color1 at 16, color2 at
        // 28, and the timing values at 40, 44 and 48.
        offset = tvk_parameter_align_up(offset, tvk_parameter_type_alignment(p.type));
        m_offsets[i] = offset;
        offset += tvk_parameter_type_size(p.type);
    }
    // The extra entry of type 0 marks the end for readers that have only the table pointer; it is
    // why the array holds count + 1 entries.
    m_table[count] = {0, "", ""};
    // Rounding the end up to 8 keeps pointers aligned when blocks lie one after another:
    // translation ends at byte 28 and gets 32.
    m_size = tvk_parameter_align_up(offset, 8);
}

tvkAnimation_installer::~tvkAnimation_installer()
{
    // Only the two arrays built by the constructor are owned; the parameter table is left alone.
    delete[] m_table;
    delete[] m_offsets;
}

int tvkAnimation_installer::instance_size() const
{
    return m_size;
}

const tvkInstaller_parameter* tvkAnimation_installer::parameter_table() const
{
    return m_table;
}

bool tvkAnimation_installer::parameter_layout(int index, int* offset, int* length) const
{
    // Both outputs are optional, and neither is written when the index is out of range.
    if (index < 0 || index >= m_count)
        return false;
    if (offset)
        *offset = m_offsets[index];
    if (length)
        *length = tvk_parameter_type_size(m_parameters[index].type);
    return true;
}

const char* tvkAnimation_installer::parameter_default(int index) const
{
    // Null means either a bad index or a parameter without a default, so callers cannot tell the
    // two apart from the result.
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_parameters[index].default_value;
}

// Fills memory supplied by the caller, which must hold at least instance_size() bytes, and returns
// that same pointer; null memory gives null. The first argument is not used.
void* tvkAnimation_installer::create_instance(void*, void* memory)
{
    if (!memory)
        return nullptr;
    auto* block = static_cast<unsigned char*>(memory);
    // Clearing first means parameters without a default, such as the camera names of
    // camera_switch_event, start as zero bytes, and padding has a fixed value too.
    std::memset(block, 0, static_cast<size_t>(m_size));
    for (int i = 0; i < m_count; ++i) {
        const tvkAnimation_parameter& p = m_parameters[i];
        if (!p.default_value)
            continue;
        if (p.type == tvkSTRING) {
            // The block gets a duplicate of the string, so changing an instance's text does not
            // touch the shared table. The bytes stored are the pointer itself, not the characters.
            char* copy = tvk_strdup(p.default_value);
            std::memcpy(block + m_offsets[i], &copy, sizeof copy);
        } else {
            // The default is text and is converted by type: "0 0 0" for a colour fills three
            // floats, 12 bytes at the parameter's offset.
            tvk_parameter_parse_text(p.type, p.default_value, block + m_offsets[i]);
        }
    }
    return memory;
}

// ---- the built-in animation installers ----

namespace
{

// The three timing parameters that end each table below, in the same order; only the default
// duration differs. Their offsets still vary from table to table, so find them through the layout.
#define TVK_TIMING(default_duration)                                                                         \
    {tvkINT, "ease", "", "0"}, {tvkFLOAT, "start_time", "", "0"},                                            \
    {                                                                                                        \
        tvkFLOAT, "duration", "", default_duration                                                           \
    }

// ease: 0 linear, 1 t², 2 1 − (1 − t)², 3 in-out.
const tvkAnimation_parameter k_translation[] = {
    {tvkCOLOR, "translation", "", "0 0 0"}, {tvkBOOLEAN, "world_space", "", "0"}, TVK_TIMING("5")};

// axis: 0 X, 1 Y, 2 Z. pivot_mode bits: 0 centre, 1 pivot node in pivot_id, 2 dynamic.
const tvkAnimation_parameter k_rotation[] = {
    {tvkFLOAT, "degrees", "", "90"}, {tvkINT, "axis", "", "1"},       {tvkBOOLEAN, "world_space", "", "0"},
    {tvkINT, "pivot_id", "", "-1"},  {tvkINT, "pivot_mode", "", "0"}, TVK_TIMING("5")};

// center_mode: 1 Model, 0 Environment; the sign of degrees is the direction.
const tvkAnimation_parameter k_turntable[] = {{tvkFLOAT, "degrees", "", "360"},
                                              {tvkINT, "center_mode", "", "1"},
                                              {tvkINT, "pivot_id", "", "-1"},
                                              {tvkINT, "pivot_mode", "", "0"},
                                              TVK_TIMING("10")};

// Shares the rotate kind with rotation and inclination but has no pivot or world_space parameters,
// so code handling that kind cannot assume they exist.
const tvkAnimation_parameter k_orbit[] = {
    {tvkFLOAT, "degrees", "", "360"}, {tvkINT, "axis", "", "1"}, TVK_TIMING("10")};

const tvkAnimation_parameter k_inclination[] = {
    {tvkFLOAT, "degrees", "", "45"}, {tvkINT, "axis", "", "0"}, TVK_TIMING("5")};

// Registered as a move like translation, yet it carries a single distance in place of a vector.
const tvkAnimation_parameter k_dolly[] = {{tvkFLOAT, "distance", "", "1"}, TVK_TIMING("5")};

// Opacity from "fade from" to "fade to", both 0…1.
const tvkAnimation_parameter k_fade[] = {
    {tvkFLOAT, "fade from", "", "1"}, {tvkFLOAT, "fade to", "", "0"}, TVK_TIMING("2")};

// "parameter" names the material parameter as "surface/<name>".
const tvkAnimation_parameter k_material_color[] = {{tvkINT, "material_id", "", "-1"},
                                                   {tvkSTRING, "parameter", "", nullptr},
                                                   {tvkCOLOR, "color1", "", "1 1 1"},
                                                   {tvkCOLOR, "color2", "", "0 0 0"},
                                                   TVK_TIMING("2")};

// The camera names have no default and stay null until set; the default duration is 0.
const tvkAnimation_parameter k_camera_switch_event[] = {
    {tvkSTRING, "camera1", "", nullptr}, {tvkSTRING, "camera2", "", nullptr}, TVK_TIMING("0")};

// Object turntable of an interactive (VR) image series: frame n turns the object to
// begin + (n mod hframes) × (end − begin) / hframes.
const tvkAnimation_parameter k_vr_object[] = {{tvkFLOAT, "begin_angle", "", "0"},
                                              {tvkFLOAT, "end_angle", "", "360"},
                                              {tvkINT, "hframes", "", "36"},
                                              {tvkINT, "center_mode", "", "2"},
                                              TVK_TIMING("0")};

// Camera inclination of the series: begin + (n div hframes) × (end − begin) / vframes.
const tvkAnimation_parameter k_vr_camera[] = {{tvkFLOAT, "begin_angle", "", "0"},
                                              {tvkFLOAT, "end_angle", "", "90"},
                                              {tvkINT, "hframes", "", "36"},
                                              {tvkINT, "vframes", "", "1"},
                                              TVK_TIMING("0")};

#undef TVK_TIMING

// N is deduced from the array, so adding a row to a table updates its count without another edit.
template <int N>
tvkAnimation_installer* make(const char* name, int kind, const tvkAnimation_parameter (&table)[N])
{
    return new tvkAnimation_installer(name, kind, table, N);
}

} // namespace

void tvk_register_animation_installers(std::map<std::string, tvkInstaller*>& registry)
{
    // Built once for the process; never deleted.
    tvkAnimation_installer* all[] = {
        make("translation", tvkANIM_MOVE, k_translation),
        make("rotation", tvkANIM_ROTATE, k_rotation),
        make("turntable", tvkANIM_TURNTABLE, k_turntable),
        make("orbit", tvkANIM_ROTATE, k_orbit),
        make("inclination", tvkANIM_ROTATE, k_inclination),
        make("dolly", tvkANIM_MOVE, k_dolly),
        make("fade", tvkANIM_MATERIAL, k_fade),
        make("material_color", tvkANIM_MATERIAL, k_material_color),
        make("camera_switch_event", tvkANIM_EVENT, k_camera_switch_event),
        make("vr_object", tvkANIM_TURNTABLE, k_vr_object),
        make("vr_camera", tvkANIM_TURNTABLE, k_vr_camera),
    };
    // An entry already registered under the same name is replaced in the map, and the installer it
    // pointed to is not deleted.
    for (tvkAnimation_installer* installer : all)
        registry[installer->get_name()] = installer;
}
