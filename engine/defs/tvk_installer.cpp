#include "defs/tvk_installer.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "defs/tvk_installer_registry_init.h"

namespace {

const tvkInstaller_parameter k_empty_table[] = {{0, "", ""}};

struct Registry {
    std::mutex lock;
    std::map<std::string, tvkInstaller*> by_name;
};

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
int tvkInstaller::version() const { return 1; }
int tvkInstaller::return_type() const { return 0; }
int tvkInstaller::instance_size() const { return 0; }
void* tvkInstaller::create_instance(void*, void* memory) { return memory; }
void* tvkInstaller::upcast(void* instance) { return instance; }
const tvkInstaller_parameter* tvkInstaller::parameter_table() const { return k_empty_table; }
int tvkInstaller::parameter_offset() const { return 0; }
bool tvkInstaller::has_object_specific_data() const { return false; }
int tvkInstaller::flags() const { return 0; }

int tvkInstaller::parameter_count() const
{
    const tvkInstaller_parameter* table = parameter_table();
    int n = 0;
    while (table && table[n].type != 0) ++n;
    return n;
}

int tvkInstaller::parameter_index(const char* name) const
{
    if (!name) return -1;
    const tvkInstaller_parameter* table = parameter_table();
    for (int i = 0; table && table[i].type != 0; ++i)
        if (std::strcmp(table[i].name, name) == 0) return i;
    return -1;
}

void tvk_installer_register(const char* name, tvkInstaller* installer)
{
    if (!name || !*name) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (installer)
        r.by_name[name] = installer;
    else
        r.by_name.erase(name);
}

tvkInstaller* tvk_installer_find(const char* name)
{
    if (!name) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.by_name.find(name);
    return it == r.by_name.end() ? nullptr : it->second;
}
