// Which material now fills a material slot, by the slot's first material name: material
// swaps add pairs, a chain A -> B -> C collapses to A -> C, and the scene writer stores the
// result so a saved scene tells what each first material became.
#pragma once
#include <string>
#include <vector>

#include "tvkRT_api.h"

class tvkRT_material_mapping
{
  public:
    // Records that the slot showing source now shows target (nothing while switched off).
    void add(const std::string& source, const std::string& target);
    // Adds stored pairs in order: two names per pair; an odd last name is ignored.
    void add_pairs(const std::vector<std::string>& names);
    // Replaces the mapping by a copy of mapping (nothing when it is the same).
    void replace(const tvkRT_material_map& mapping);
    void clear();

    void set_enabled(bool on) { m_enabled = on; }
    bool enabled() const { return m_enabled; }
    const tvkRT_material_map& map() const { return m_map; }
    // The entries as names, two per entry in the map's order.
    std::vector<std::string> pairs() const;
    // What the last added source was mapped to before (empty when nothing, or the target).
    const std::string& previous_target() const { return m_previous_target; }

  private:
    tvkRT_material_map m_map;
    std::string m_previous_source, m_previous_to;
    std::string m_previous_target;
    bool m_has_previous = false;
    bool m_enabled = true;
};

// Heap copies of names, two per pair, as the API hands them out; the caller frees each
// name and the array with tvk_free. Empty names give an empty list.
tvkRT_name_list tvkRT_name_list_copy(const std::vector<std::string>& names);
