#include "render_api/tvkRT_settings_texts.h"

tvkRT_settings_texts::Copies& tvkRT_settings_texts::mine()
{
    // Entries are never erased, so a reference to one stays valid while others are added.
    std::lock_guard guard(m_lock);
    return m_copies[std::this_thread::get_id()];
}

const char* tvkRT_settings_texts::keep(std::string Copies::*slot, const std::string& text)
{
    std::string& copy = mine().*slot;
    copy = text;
    return copy.empty() ? nullptr : copy.c_str();
}

const char* const* tvkRT_settings_texts::layer_names(const std::vector<std::string>& names)
{
    Copies& copies = mine();
    copies.layers = names;
    copies.layer_texts.clear();
    for (const std::string& name : copies.layers)
        copies.layer_texts.push_back(name.c_str());
    return copies.layer_texts.empty() ? nullptr : copies.layer_texts.data();
}
