// The scene: the model hierarchy, cameras, materials, options and the scene-level state
// (repository slots, icon, render layers, custom module names, status). One scene per
// engine; the scene owns every record made for it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "scene/tvk_scene_attachment.h"
#include "base/tvk_types.h"

class tvkStatus;
struct tvkLight_entry;

// An output declared in scene text (name or path, type, data and typed parameters).
struct tvkOutput_declaration {
    std::string name;
    std::string type;
    std::string data;
    tvkParameter_set parameters;
};

// A module block's keys as read, and who takes them (nullptr: kept as a custom module).
using tvkModule_reader = void (*)(tvkScene* scene, const char* key, int type, const void* value, void* data);

// Info codes of tvk_info(scene, code).
enum tvkInfo_code : int {
    tvkINFO_THREADS = 2,
    tvkINFO_SCENE_SIZE = 7,
    tvkINFO_FRAME = 8,
    tvkINFO_LIGHTS = 9,
    tvkINFO_OPTIONS = 12,
    tvkINFO_BOUNDS = 512,
    tvkINFO_TILE_SIZE = 514
};

class tvkScene
{
  public:
    explicit tvkScene(tvkEngine* engine);
    ~tvkScene();
    tvkScene(const tvkScene&) = delete;
    tvkScene& operator=(const tvkScene&) = delete;

    tvkEngine* engine() const { return m_engine; }
    tvkRender* render() const { return m_render; }
    // The engine object attaches its render object (null detaches it) with the number of
    // render threads it runs; the render object tells later changes of that number.
    void set_render(tvkRender* render, int threads);
    void set_render_threads(int threads) { m_render_threads = threads; }
    // Render threads of the attached render object; 1 without one.
    int render_threads() const { return m_render ? m_render_threads : 1; }
    tvkGroup* root() const { return m_root; }
    // Puts another group in the root's place (previews); returns the one it replaced.
    tvkGroup* swap_root(tvkGroup* root);
    tvkOptions* options() const { return m_options.get(); }
    tvkStatus& status() const { return *m_status; }

    // ---- ids: items and objects share one space; materials have their own ----
    bool id_free(int32_t id) const;
    int32_t fresh_id();                      // smallest free id from the running counter up
    void register_item(tvkGroup_item* item); // item->id must be set
    void unregister_item(tvkGroup_item* item);
    void register_object(tvkObject* object);
    // The object's id, given (and registered) on first use for objects made without one.
    int32_t object_id(tvkObject* object);
    void unregister_object(tvkObject* object);
    tvkGroup_item* item_from_id(int32_t id) const;
    tvkObject* object_from_id(int32_t id) const;
    int32_t fresh_material_id();
    bool material_id_free(int32_t id) const;

    // ---- ownership: records live until removed or the scene ends ----
    tvkShader* adopt(std::unique_ptr<tvkShader> shader);
    tvkGroup* adopt(std::unique_ptr<tvkGroup> group);
    tvkGroup_item* adopt(std::unique_ptr<tvkGroup_item> item);
    tvkObject* adopt(std::unique_ptr<tvkObject> object);
    tvkLight* adopt(std::unique_ptr<tvkLight> light);
    tvkAnimation* adopt(std::unique_ptr<tvkAnimation> animation);
    void destroy(tvkGroup_item* item); // unregisters and frees the item and what it holds
    void destroy_object(tvkObject* object);
    void destroy_objects(const std::vector<tvkObject*>& objects);
    // Calls fn for every shader the scene owns (order unspecified).
    void each_shader(void (*fn)(tvkShader* shader, void* data), void* data) const;

    // ---- materials (list order = index) ----
    std::vector<tvkMaterial*> materials;
    std::vector<tvkMaterial*> extra_materials;
    std::vector<std::pair<std::string, std::string>> material_mapping; // source → target
    void* material_library = nullptr;

    // ---- cameras: chain head = current camera ----
    tvkCamera* cameras = nullptr;
    tvkCamera* default_camera() const { return m_default_camera.get(); }

    // ---- shared geometry objects (referred to by instances, not placed themselves) ----
    std::vector<tvkObject*> geometry;

    // ---- scene-level content ----
    std::vector<unsigned char> icon;          // '0' + PNG
    std::vector<std::string> custom_modules;  // module names met by reads, in order
    std::vector<std::string> no_load_modules; // data only; nothing is ever loaded
    std::vector<std::pair<std::string, tvkParameter_set>> module_values; // keys per module
    std::map<std::string, std::pair<tvkModule_reader, void*>> module_readers;
    tvkParameter_set image_extra; // image/options keys no keyword takes
    tvkParameter_set options_extra;
    std::vector<tvkOutput_declaration> outputs;
    std::map<int32_t, int32_t> render_layers; // object id → layer
    tvkGroup* last_import = nullptr;
    std::string application_path;
    std::string link_application;
    double scene_extent = 0.0; // code 7
    double bounds_min[3];
    double bounds_max[3];
    std::vector<tvkLight_entry> light_list;   // code 9, rebuilt with the locations
    std::vector<tvkObject*> emissive_objects; // last answer of tvk_get_emissive_objects
    tvkObject* preview_sphere = nullptr;      // tvk_get_sphere, made on first use
    std::vector<tvkGroup*> pushed_roots;      // tvk_push_scene / tvk_pop_scene
    void rebuild_light_list();

    // ---- repository: named pointer slots (not freed by the scene) ----
    std::recursive_mutex repository_lock;
    std::map<std::string, void*> repository;
    std::string repository_key; // key of the slot open under the lock
    bool repository_open = false;

    // ---- attachments: state of the layers above, one per type (see tvk_scene_attachment.h) ----
    // T's attachment; nullptr when none is attached.
    template <class T> T* attachment() const
    {
        return static_cast<T*>(find_attachment(tvk_scene_attachment_slot<T>()));
    }
    // T's attachment, made with make(scene) when none is attached yet (once, under the scene's
    // attachment lock).
    template <class T, class Make> T& attach_once(Make make)
    {
        if (T* found = attachment<T>())
            return *found;
        return static_cast<T&>(attach_once(tvk_scene_attachment_slot<T>(), [&make](tvkScene* scene) {
            return std::unique_ptr<tvkScene_attachment>(make(scene));
        }));
    }
    // Takes T's attachment out of the scene (the caller destroys it); nullptr when none.
    template <class T> std::unique_ptr<T> detach()
    {
        return std::unique_ptr<T>(static_cast<T*>(detach(tvk_scene_attachment_slot<T>()).release()));
    }

    // Scene-owned allocations freed with the scene.
    char* string_dup(const char* text);
    void auto_free(void* memory);

    // Recomputes world matrices and boxes of the hierarchy, the scene box and extent.
    void update_locations();
    // Removes the hierarchy, extra materials, icon, render layers and the module blocks
    // read with the scene; keeps cameras, materials, options and outputs.
    void clear();

  private:
    using Attachment_maker = std::function<std::unique_ptr<tvkScene_attachment>(tvkScene*)>;
    tvkScene_attachment* find_attachment(int slot) const;
    tvkScene_attachment& attach_once(int slot, const Attachment_maker& make);
    std::unique_ptr<tvkScene_attachment> detach(int slot);
    // Destroys the attachments, newest first, each outside the lock (a destructor may reach
    // back into the scene).
    void release_attachments();

    // Records by address: adopting and dropping one record costs the same in any scene size.
    template <class T> using Arena = std::unordered_map<const T*, std::unique_ptr<T>>;

    // First, so destroyed last: anything attached while the records go still goes.
    struct Attached {
        int slot;
        std::unique_ptr<tvkScene_attachment> state;
    };
    mutable std::recursive_mutex m_attachment_lock;
    std::vector<Attached> m_attachments; // in attachment order

    tvkEngine* m_engine;
    tvkRender* m_render = nullptr;
    int m_render_threads = 1;
    tvkGroup* m_root = nullptr;
    std::unique_ptr<tvkOptions> m_options;
    std::unique_ptr<tvkStatus> m_status;
    std::unique_ptr<tvkCamera> m_default_camera;
    std::unordered_map<int32_t, tvkGroup_item*> m_item_ids;
    std::unordered_map<int32_t, tvkObject*> m_object_ids;
    int32_t m_next_id = 1;
    int32_t m_next_material_id = 1;
    Arena<tvkShader> m_shaders;
    Arena<tvkGroup> m_groups;
    Arena<tvkGroup_item> m_items;
    Arena<tvkObject> m_objects;
    Arena<tvkLight> m_lights;
    Arena<tvkAnimation> m_animations;
    std::vector<void*> m_auto_free;
};

// ---- information query (the message form tvk_info(const char*, ...) is the runtime's) ----
int tvk_info_query(tvkScene* scene, int code, void* out);
// Pointer answers: 9 → first light-list entry, 12 → options; nullptr for other codes.
void* tvk_info(tvkScene* scene, int code);
// Answers written to out: 2, 8, 514 → int; 7 → double; 9 → entry pointer; 12 → options
// pointer; 512 → 6 doubles (min x, y, z, max x, y, z). false for unknown codes.
bool tvk_info(tvkScene* scene, int code, void* out);

// Layers above the scene model that keep state of their own per scene or per shader (the
// image cache, loaded environment images) hear here when that state has to go: after a scene
// was cleared, as a scene ends (before its attachments and records), and as a shader ends
// (scene null, subject = the shader). Observers are process-wide, since shader events come
// without a scene; each one added hears every event, in the order they were added.
enum tvkScene_event : int { tvkSCENE_CLEARED = 1, tvkSCENE_ENDING = 2, tvkSCENE_SHADER_ENDING = 3 };
// A shader's precomputed state must go (tvk_call_exit_shader): subject = the shader.
constexpr int tvkSCENE_SHADER_EXIT = 4;
using tvkScene_observer = void (*)(tvkScene* scene, int event, void* subject);
// Adding an observer that is already there, or removing one that is not, changes nothing.
void tvk_scene_add_observer(tvkScene_observer observer);
void tvk_scene_remove_observer(tvkScene_observer observer);
void tvk_scene_notify(tvkScene* scene, int event, void* subject);

bool tvk_scene_has_geometry(tvkScene* scene);
void tvk_clear_scene(tvkScene* scene, int mode);
tvkGroup* tvk_scene_hierarchy_get(tvkScene* scene);
void tvk_scene_hierarchy_update_locations(tvkScene* scene);
tvkGroup* tvk_scene_hierarchy_last_import(tvkScene* scene);
// Prepares new geometry (bounds) of the given item chain, or of the whole scene.
void tvk_group_update_new_geometry(tvkScene* scene, tvkGroup_item* items);
char* tvk_string_dup(tvkScene* scene, const char* text);
void tvk_memory_auto_free(tvkScene* scene, void* memory);
const std::vector<std::string>& tvk_get_custom_modules(tvkScene* scene);
void tvk_application_path_set(tvkScene* scene, const char* home);
void* tvk_material_library_get(tvkScene* scene);
void tvk_material_library_set(tvkScene* scene, void* library);

// Repository: open holds the scene's repository lock until close.
void tvk_repository_open(tvkScene* scene, const char* key);
void* tvk_repository_get_pointer(tvkScene* scene);
void tvk_repository_set_pointer(tvkScene* scene, void* pointer);
void tvk_repository_close(tvkScene* scene);

// Icon: '0' + PNG bytes; get returns engine-owned data (nullptr, 0 when none).
const unsigned char* tvk_icon_get(tvkScene* scene, int* size);
void tvk_icon_set(tvkScene* scene, const unsigned char* data, int size);
// Copy of the scene icon for a material, freed with the scene; nullptr when none.
unsigned char* tvk_icon_make(tvkScene* scene, int* size);

// Render layers per object (-1 = none).
int tvk_object_render_layer_get(tvkScene* scene, int32_t object_id);
void tvk_object_render_layer_set(tvkScene* scene, int32_t object_id, int layer);
// Heap array of (object id, layer) pairs (free with tvk_free); count = pairs.
int32_t* tvk_object_render_layers_get(tvkScene* scene, int* count);
int tvk_object_render_layer_count(tvkScene* scene);
bool tvk_object_render_layer_active(tvkScene* scene, int layer);

// Hands the keys of module blocks named name to reader (per scene); nullptr removes it.
void tvk_register_module_reader(tvkScene* scene, const char* name, tvkModule_reader reader, void* data);
void tvk_remove_no_load_shared_library(tvkScene* scene, const char* name);
