/*
 * Keeps a map from the first material name of a slot to the name it shows now. Every new pair goes
 * through add(), which folds it into an existing chain where one ends at its source, and pairs()
 * and tvkRT_name_list_copy() turn the result into flat name lists. The last pair is remembered
 * beside the map, so a direct repeat changes nothing.
 */
#include "render_api/tvkRT_material_mapping.h"

#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

void tvkRT_material_mapping::add(const std::string& source_name, const std::string& target)
{
    if (!m_enabled)
        return;
    // A repeat must return before previous_target is cleared: after A -> B and A -> C it holds B,
    // and a second A -> C leaves it so.
    if (source_name == target ||
        (m_has_previous && m_previous_source == source_name && m_previous_to == target))
        return;
    m_previous_source = source_name;
    m_previous_to = target;
    m_has_previous = true;

    m_previous_target.clear();
    if (auto found = m_map.find(source_name); found != m_map.end() && found->second != target)
        m_previous_target = found->second;

    // Swapping straight back: the entry for the target that pointed here is dropped.
    if (auto back = m_map.find(target); back != m_map.end() && back->second == source_name)
        m_map.erase(back);

    // A chain keeps its first name: A -> B followed by B -> C is A -> C.
    std::string source = source_name;
    // With A -> B stored, adding B -> C finds B as the value of A, so the entry of A is rewritten
    // and B gets none of its own.
    for (const auto& [first, current] : m_map)
        if (current == source_name) {
            source = first;
            break;
        }

    tvk_vnote("Add mapping \"%s\" -> \"%s\"\n", source.c_str(), target.c_str());
    m_map[source] = target;
}

void tvkRT_material_mapping::add_pairs(const std::vector<std::string>& names)
{
    // Going through add() collapses chains here as well: A, B, B, C ends as A -> C.
    for (size_t i = 0; i + 1 < names.size(); i += 2)
        add(names[i], names[i + 1]);
}

void tvkRT_material_mapping::replace(const tvkRT_material_map& mapping)
{
    if (&mapping != &m_map && mapping != m_map)
        m_map = mapping;
}

void tvkRT_material_mapping::clear()
{
    // The remembered pair goes too, or adding that same pair again would be skipped although the
    // map is empty. The on/off switch stays as it is.
    m_map.clear();
    m_previous_source.clear();
    m_previous_to.clear();
    m_previous_target.clear();
    m_has_previous = false;
}

std::vector<std::string> tvkRT_material_mapping::pairs() const
{
    std::vector<std::string> names;
    names.reserve(m_map.size() * 2);
    for (const auto& [first, current] : m_map) {
        names.push_back(first);
        names.push_back(current);
    }
    return names;
}

tvkRT_name_list tvkRT_name_list_copy(const std::vector<std::string>& names)
{
    tvkRT_name_list list;
    if (names.empty())
        return list;
    list.names = static_cast<char**>(tvk_malloc(names.size() * sizeof(char*)));
    if (!list.names)
        return list;
    // The count grows with each copied name; an empty input or a failed array allocation leaves it
    // at its starting value.
    for (const std::string& name : names)
        list.names[list.count++] = tvk_strdup(name.c_str());
    return list;
}
