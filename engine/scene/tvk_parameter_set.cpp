/*
 * Turns values handed over as a type code and an untyped pointer into owned copies, and hands them
 * back in the same pointer convention. The set builds a complete entry before it touches its list,
 * so a rejected value leaves an earlier entry of that name as it was. Reading goes the other way:
 * a found entry yields a pointer into its own storage or into the caller's scratch objects, which
 * holds only while the entry and both of those stay unchanged.
 */
#include "scene/tvk_parameter_set.h"

#include <cstring>

// Old contents go before the checks, so a refused value doesn't leave the entry's previous data
// behind.
bool tvk_parameter_entry_assign(tvkParameter_entry& entry, int type, const void* value, int raw_size)
{
    entry.type = type;
    entry.bytes.clear();
    entry.strings.clear();
    entry.shaders.clear();
    entry.count = 0;
    if (!value)
        return false;
    if (type == tvkSTRING) {
        const char* text = *static_cast<const char* const*>(value);
        entry.strings.emplace_back(text ? text : "");
        return true;
    }
    if (type == tvkSHADER) {
        entry.shaders.push_back(*static_cast<tvkShader* const*>(value));
        return true;
    }
    if (type & tvkARRAY) {
        const auto* array = static_cast<const tvkArray*>(value);
        const int element = type & ~tvkARRAY;
        // Elements without a data pointer are refused, while a count of 0 with a null pointer
        // passes as an empty array.
        if (array->count < 0 || (array->count > 0 && !array->data))
            return false;
        entry.count = array->count;
        if (element == tvkSTRING) {
            auto* const* texts = static_cast<char* const*>(array->data);
            for (int32_t i = 0; i < array->count; ++i)
                entry.strings.emplace_back(texts[i] ? texts[i] : "");
            return true;
        }
        if (element == tvkSHADER) {
            auto* const* shaders = static_cast<tvkShader* const*>(array->data);
            entry.shaders.assign(shaders, shaders + array->count);
            return true;
        }
        // raw_size plays no part for arrays: without a known element size there is no telling how
        // much to copy.
        const int size = tvk_parameter_type_size(element);
        if (size <= 0)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(array->data);
        // Both factors are widened before the product, so a large count doesn't overflow int; 3
        // elements of 12 bytes copy 36.
        entry.bytes.assign(bytes, bytes + static_cast<size_t>(size) * static_cast<size_t>(array->count));
        return true;
    }
    // A size known from the type wins over raw_size, which only steps in when that is zero or
    // negative.
    int size = tvk_parameter_type_size(type);
    if (size <= 0)
        size = raw_size;
    if (size <= 0)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(value);
    entry.bytes.assign(bytes, bytes + size);
    return true;
}

const void* tvkParameter_entry::value(tvkArray& array, std::vector<const char*>& texts) const
{
    if (type == tvkSTRING) {
        texts.assign(1, strings.empty() ? "" : strings.front().c_str());
        return texts.data();
    }
    if (type == tvkSHADER)
        return shaders.empty() ? nullptr : shaders.data();
    if (type & tvkARRAY) {
        const int element = type & ~tvkARRAY;
        array.count = count;
        if (element == tvkSTRING) {
            texts.clear();
            for (const auto& s : strings)
                texts.push_back(s.c_str());
            // The address is taken after the loop, because push_back may move the pointers while
            // texts grows.
            array.data = texts.data();
        } else if (element == tvkSHADER) {
            array.data = const_cast<tvkShader**>(shaders.data());
        } else {
            array.data = const_cast<unsigned char*>(bytes.data());
        }
        return &array;
    }
    return bytes.data();
}

bool tvkParameter_set::set(const char* name, int type, const void* value, int raw_size)
{
    if (!name)
        return false;
    tvkParameter_entry entry;
    entry.name = name;
    if (!tvk_parameter_entry_assign(entry, type, value, raw_size))
        return false;
    // Replacing in place keeps the entry's position and keeps names unique, which is why remove
    // can stop at its first match.
    for (auto& existing : m_entries)
        if (existing.name == name) {
            existing = std::move(entry);
            return true;
        }
    m_entries.push_back(std::move(entry));
    return true;
}

// The pointer leads into the vector, so a later set, remove or clear can invalidate it.
const tvkParameter_entry* tvkParameter_set::find(const char* name) const
{
    for (const auto& entry : m_entries)
        if (name && entry.name == name)
            return &entry;
    return nullptr;
}

bool tvkParameter_set::remove(const char* name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (name && it->name == name) {
            m_entries.erase(it);
            return true;
        }
    return false;
}
