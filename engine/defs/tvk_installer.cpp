/*
 * Supplies the default behaviour of an installer and a process-wide lookup of installers by name.
 * Typed access goes from a parameter name to its table row, then to an offset and length from the
 * virtual parameter_layout, and only then to the instance bytes, so a derived class can change its
 * table or layout and keep these accessors. Strings are heap pointers inside the block, which
 * release_instance and copy_instance find by walking the same table. After its first fill the name
 * map is used under its mutex.
 */
#include "defs/tvk_installer.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "defs/tvk_installer_registry_init.h"
#include "defs/tvk_parameter_value.h"
#include "runtime/tvk_memory.h"
#include "base/tvk_types.h"

namespace
{

const tvkInstaller_parameter k_empty_table[] = {{0, "", ""}};

struct Registry {
    std::mutex lock;
    std::map<std::string, tvkInstaller*> by_name;
};

// Built on first use; the language makes other threads wait for a static initializer, so the fill
// needs no lock. The object is never deleted and stays usable during static destruction.
Registry& registry()
{
    static Registry* r = [] {
        auto* created = new Registry;
        tvk_register_animation_installers(created->by_name);
        return created;
    }();
    return *r;
}

} // namespace

tvkInstaller::tvkInstaller(const char* name) : m_name(name ? name : "") {}
tvkInstaller::~tvkInstaller() = default;
int tvkInstaller::version() const
{
    return 1;
}
int tvkInstaller::return_type() const
{
    return 0;
}
// With three parameters and offset 0 this gives 12 bytes, the last value sitting at offset 8.
int tvkInstaller::instance_size() const
{
    return parameter_offset() + 4 * parameter_count();
}
void* tvkInstaller::create_instance(void*, void* memory)
{
    return memory;
}
void* tvkInstaller::upcast(void* instance)
{
    return instance;
}
const tvkInstaller_parameter* tvkInstaller::parameter_table() const
{
    return k_empty_table;
}
int tvkInstaller::parameter_offset() const
{
    return 0;
}
bool tvkInstaller::has_object_specific_data() const
{
    return false;
}
int tvkInstaller::flags() const
{
    return 0;
}

// Counts up to the row whose type is 0; a null table counts as empty.
int tvkInstaller::parameter_count() const
{
    const tvkInstaller_parameter* table = parameter_table();
    int n = 0;
    while (table && table[n].type != 0)
        ++n;
    return n;
}

int tvkInstaller::parameter_index(const char* name) const
{
    if (!name)
        return -1;
    const tvkInstaller_parameter* table = parameter_table();
    for (int i = 0; table && table[i].type != 0; ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return i;
    return -1;
}

bool tvkInstaller::parameter_layout(int index, int* offset, int* length) const
{
    if (index < 0 || index >= parameter_count())
        return false;
    if (offset)
        *offset = parameter_offset() + 4 * index;
    if (length)
        *length = 4;
    return true;
}

namespace
{

// The instance bytes of one parameter, when the slot holds a whole value of its type.
struct Slot {
    int type = 0;
    int offset = 0;
};

// Refuses a slot whose length differs from the size of its type, so a wider value cannot spill
// into the next four-byte slot of the default layout.
bool find_slot(const tvkInstaller& installer, const char* name, Slot* slot)
{
    int index = installer.parameter_index(name);
    int length = 0;
    if (index < 0 || !installer.parameter_layout(index, &slot->offset, &length))
        return false;
    slot->type = installer.parameter_table()[index].type;
    return length == tvk_parameter_type_size(slot->type);
}

// Copying the bytes works even when the offset is not aligned for a pointer.
char* read_pointer(const void* instance, int offset)
{
    char* p = nullptr;
    std::memcpy(&p, static_cast<const unsigned char*>(instance) + offset, sizeof p);
    return p;
}

void write_pointer(void* instance, int offset, char* p)
{
    std::memcpy(static_cast<unsigned char*>(instance) + offset, &p, sizeof p);
}

} // namespace

bool tvkInstaller::set_parameter(void* instance, const char* name, int type, const void* value) const
{
    Slot slot;
    if (!instance || !value || !find_slot(*this, name, &slot))
        return false;
    // Strings convert to and from nothing else, so both sides must be strings.
    if (slot.type == tvkSTRING || type == tvkSTRING) {
        if (slot.type != type)
            return false;
        char* old = read_pointer(instance, slot.offset);
        // The copy is made before the old string is freed, because value may point to that very
        // string.
        write_pointer(instance, slot.offset, tvk_strdup(static_cast<const char*>(value)));
        tvk_free(old);
        return true;
    }
    return tvk_parameter_convert(slot.type, static_cast<unsigned char*>(instance) + slot.offset, type, value);
}

bool tvkInstaller::get_parameter(const void* instance, const char* name, int type, void* out) const
{
    Slot slot;
    if (!instance || !out || !find_slot(*this, name, &slot))
        return false;
    const unsigned char* field = static_cast<const unsigned char*>(instance) + slot.offset;
    if (slot.type == tvkSTRING || type == tvkSTRING) {
        if (slot.type != type)
            return false;
        std::memcpy(out, field, sizeof(char*));
        return true;
    }
    return tvk_parameter_convert(type, out, slot.type, field);
}

void tvkInstaller::release_instance(void* instance) const
{
    if (!instance)
        return;
    const tvkInstaller_parameter* table = parameter_table();
    for (int i = 0; table && table[i].type != 0; ++i) {
        Slot slot;
        if (table[i].type != tvkSTRING || !find_slot(*this, table[i].name, &slot))
            continue;
        tvk_free(read_pointer(instance, slot.offset));
        // Clearing the slot keeps a second release from seeing the freed address again.
        write_pointer(instance, slot.offset, nullptr);
    }
}

void tvkInstaller::copy_instance(const void* from, void* to) const
{
    if (!from || !to || from == to)
        return;
    // For a moment both blocks share string pointers; the loop then gives the target its own
    // copies. Strings the target already held are overwritten without being freed, so release it
    // first.
    std::memcpy(to, from, static_cast<size_t>(instance_size()));
    const tvkInstaller_parameter* table = parameter_table();
    for (int i = 0; table && table[i].type != 0; ++i) {
        Slot slot;
        if (table[i].type != tvkSTRING || !find_slot(*this, table[i].name, &slot))
            continue;
        write_pointer(to, slot.offset, tvk_strdup(read_pointer(from, slot.offset)));
    }
}

// A null installer removes the name; a null or empty name is ignored.
void tvk_installer_register(const char* name, tvkInstaller* installer)
{
    if (!name || !*name)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (installer)
        r.by_name[name] = installer;
    else
        r.by_name.erase(name);
}

tvkInstaller* tvk_installer_find(const char* name)
{
    if (!name)
        return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.by_name.find(name);
    return it == r.by_name.end() ? nullptr : it->second;
}
