// Named typed values kept on a scene record when no table declares them: unknown shader
// or installer parameters, extra keys of objects, lights, groups and cameras. Values are
// deep copies (strings and arrays owned here); shader handles are not owned (the scene
// owns every shader).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/tvk_types.h"

struct tvkParameter_entry {
    std::string name;
    int type = 0;
    std::vector<unsigned char> bytes; // plain value, or the elements of a plain array
    std::vector<std::string> strings; // type 10 (one) or 0x800A
    std::vector<tvkShader*> shaders;  // type 11 (one) or 0x800B
    int32_t count = 0;                // elements of an array

    // Value pointer in the builder's passing convention (type 10: pointer to the char*,
    // type 11: pointer to the handle, arrays: a tvkArray). array and texts keep the
    // temporaries alive.
    const void* value(tvkArray& array, std::vector<const char*>& texts) const;
};

class tvkParameter_set
{
  public:
    // Replaces an entry of that name or appends a new one. raw_size is used for type codes
    // without a known size (bytes passed through unchanged); 0 = unknown size, not kept.
    // false when the value could not be kept.
    bool set(const char* name, int type, const void* value, int raw_size = 0);
    const tvkParameter_entry* find(const char* name) const;
    bool remove(const char* name);
    const std::vector<tvkParameter_entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    bool empty() const { return m_entries.empty(); }

  private:
    std::vector<tvkParameter_entry> m_entries;
};

// Copies a value into an entry (shared by the set and by shader blocks' fallbacks).
bool tvk_parameter_entry_assign(tvkParameter_entry& entry, int type, const void* value, int raw_size);
