/*
 * Builds a lookup of shader definitions from the static tables and answers queries by name or
 * index. The registry is filled once, on the first query, and is read-only afterwards, so the
 * pointers it hands out stay valid until static destruction. Building it lays out each shader's
 * parameter block, assigning every parameter an offset and length. The block initialiser then uses
 * those offsets to write defaults, while the hint functions work on the help text alone.
 */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/tvk_check.h"
#include "defs/tvk_parameter_value.h"
#include "defs/tvk_shader_defs.h"
#include "defs/tvk_shader_tables.h"
#include "runtime/tvk_memory.h"
#include "base/tvk_shader_definition.h"
#include "base/tvk_types.h"

namespace
{

// Definitions point into the row vectors held by m_parameters, so those must not be resized after
// being added, and a copied registry would still point into the original.
class Registry
{
  public:
    Registry()
    {
        std::vector<tvkShader_table> tables;
        tvk_material_tables(tables);
        tvk_light_tables(tables);
        tvk_texture_tables(tables);
        tvk_camera_tables(tables);
        m_parameters.reserve(tables.size());
        m_definitions.reserve(tables.size());
        for (const tvkShader_table& table : tables)
            add(table);
    }

    const tvkShader_definition* find(const char* name) const
    {
        auto it = m_by_name.find(name);
        return it == m_by_name.end() ? nullptr : &m_definitions[it->second];
    }

    int count() const { return static_cast<int>(m_definitions.size()); }
    const tvkShader_definition* at(int i) const
    {
        return i >= 0 && i < count() ? &m_definitions[static_cast<size_t>(i)] : nullptr;
    }

  private:
    void add(const tvkShader_table& table)
    {
        // A duplicate name is a table mistake; the first one stays.
        if (m_by_name.count(table.name))
            return;
        std::vector<tvkShader_parameter_def> rows;
        int offset = 0;
        for (int i = 0; i < table.count; ++i) {
            const tvkShader_table_row& r = table.rows[i];
            tvkShader_parameter_def def{r.name, r.type, r.help ? r.help : "", r.default_value, 0, 0};
            // Padding goes in before the parameter: with 4-byte alignment, an offset of 5 moves up
            // to 8.
            offset = tvk_parameter_align_up(offset, tvk_parameter_type_alignment(r.type));
            def.offset = offset;
            def.length = tvk_parameter_type_size(r.type);
            offset += def.length;
            TVK_DCHECK(def.offset % tvk_parameter_type_alignment(r.type) == 0);
            rows.push_back(def);
        }
        m_parameters.push_back(std::move(rows));
        std::vector<tvkShader_parameter_def>& stored = m_parameters.back();
        // The size before the push is the index the new definition is about to get.
        m_by_name[table.name] = m_definitions.size();
        // Rounding the block size up to 8 turns 20 bytes of parameters into a 24-byte block.
        m_definitions.push_back({table.name, table.category, stored.data(), static_cast<int>(stored.size()),
                                 tvk_parameter_align_up(offset, 8)});
    }

    std::vector<std::vector<tvkShader_parameter_def>> m_parameters;
    std::vector<tvkShader_definition> m_definitions;
    std::map<std::string, size_t> m_by_name;
};

const Registry& registry()
{
    // Being local, the registry is built on first use, whichever static initialiser asks first,
    // and C++ makes that construction thread-safe.
    static const Registry r;
    return r;
}

} // namespace

const tvkShader_definition* tvk_shader_definition_find(const char* name)
{
    // A null name must stop here, because find turns it into a std::string key.
    return name ? registry().find(name) : nullptr;
}

int tvk_shader_definition_count()
{
    return registry().count();
}

const tvkShader_definition* tvk_shader_definition_at(int index)
{
    return registry().at(index);
}

int tvk_shader_definition_parameter_index(const tvkShader_definition* definition, const char* name)
{
    if (!definition || !name)
        return -1;
    for (int i = 0; i < definition->parameter_count; ++i)
        if (std::strcmp(definition->parameters[i].name, name) == 0)
            return i;
    return -1;
}

void tvk_shader_definition_init_block(const tvkShader_definition* definition, void* block)
{
    if (!definition || !block)
        return;
    auto* bytes = static_cast<unsigned char*>(block);
    // Shaders, arrays and parameters without a default keep these zeros. Old contents are
    // overwritten without being freed, so pass a fresh block.
    std::memset(bytes, 0, static_cast<size_t>(definition->block_size));
    for (int i = 0; i < definition->parameter_count; ++i) {
        const tvkShader_parameter_def& p = definition->parameters[i];
        TVK_DCHECK(p.offset >= 0 && p.offset + p.length <= definition->block_size);
        if (!p.default_value)
            continue;
        if (p.type == tvkSTRING) {
            char* copy = tvk_strdup(p.default_value);
            // The pointer itself is stored in the block, not the characters.
            std::memcpy(bytes + p.offset, &copy, sizeof copy);
        } else if (tvk_parameter_is_plain(p.type)) {
            tvk_parameter_parse_text(p.type, p.default_value, bytes + p.offset);
        }
    }
}

bool tvk_hint_has(const char* help, const char* flag)
{
    return help && flag && std::strstr(help, flag) != nullptr;
}

// For "-limits,-100,100-" the first parse stops at the comma and the second at the closing dash,
// giving -100 and 100. Outputs are written only once both parse, and either may be null.
bool tvk_hint_limits(const char* help, double* lo, double* hi)
{
    const char* start = help ? std::strstr(help, "-limits,") : nullptr;
    if (!start)
        return false;
    const char* p = start + std::strlen("-limits,");
    double a = 0, b = 0;
    if (!tvk_parse_double(p, &p, &a) || *p != ',')
        return false;
    if (!tvk_parse_double(p + 1, &p, &b) || *p != '-')
        return false;
    if (lo)
        *lo = a;
    if (hi)
        *hi = b;
    return true;
}
