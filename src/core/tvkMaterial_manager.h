// The material manager: the material being edited, taken apart into its base shader, four
// texture-map slots (colour, specular, bump, opacity), labels, an optional bump wrapper and
// an optional composite, and written back as one shader tree by rebuild_composite.
#pragma once
#include "tvkMaterial_texture.h"

#include <QObject>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

class VContext;
class tvkRT_api;
class tvkScene_builder;
class tvkShader;
class tvkShader_edit;
struct tvkShader_edit_parm;
struct VUndo_elem;
class QByteArray;
class QXmlStreamWriter;

class tvkMaterial_manager : public QObject
{
    Q_OBJECT

  public:
    // Slot kinds, as other code passes them.
    enum SlotKind : int { ColorSlot = 0, SpecularSlot = 1, BumpSlot = 2, OpacitySlot = 3 };

    struct HistoryEntry {
        int materialId = -1;
        int objectId = -1;
    };

    // A manager over that API; the main one is made by create, temporary ones on the stack.
    tvkMaterial_manager(VContext* context, tvkRT_api* api);
    // Hands the open material's edit, its snapshot and the edits kept outside its tree back to
    // the API. The API must outlive the manager.
    ~tvkMaterial_manager() override;

    // Creates the main material manager over the context's render API and stores it in the
    // context (which owns it); registers the undo of material changes.
    static tvkMaterial_manager* create(VContext* context);
    // Undo of "Material change" elements on the context's main manager.
    static void install_undo_handler(VContext* context);

    tvkRT_api* render_api() const { return api; }

    // Opens a material for editing (object id -1 when none).
    void edit_material(int materialId, int objectId);
    // Releases the material edit and its snapshot (a temporary manager's last step).
    void release_edits();
    // Reads the slots and labels out of the material edit's tree.
    void reload_maps();
    // Makes a stored snapshot the material edit again (taking it over) and commits it.
    void restore_snapshot(tvkShader_edit* stored);
    // Records the state of the last commit in a new "Material change" undo element; returns
    // the element, or null when the undo manager records nothing.
    VUndo_elem* push_material_undo();
    // The commit of an edit of the edited material made through the setters below or in its
    // slots and labels: a new "Material change" undo step unless the edit comes from the same
    // source as the edit before (`source`: the key of a control or an edit code), so a run of
    // edits from one source is undone as one step; then the material goes to the engine
    // (rebuild_composite) and materialEdited announces it. The first edit after a material is
    // opened (edit_material, release_edits, an undo) always opens a step.
    void commit_edit(int source);
    // The next commit opens a step, whatever its source.
    void forget_edit_source() { edit_source.reset(); }
    // The source of the last commit while the next one from it joins its step.
    std::optional<int> last_edit_source() const { return edit_source; }
    // Writes the base maps, bump wrapper, overlays and composite back, commits the tree to
    // the engine and takes the next snapshot.
    void rebuild_composite();

    tvkShader_edit* material() const { return material_edit; }
    // The engine material's name; "no material" when none is edited.
    const char* material_name() const;
    // Definition name of the base shader; null without a base edit.
    const char* base_shader_name() const;
    int material_id() const;
    // Replaces the base shader, carrying colour, specular colour and roughness over.
    bool set_shader(const char* type);
    // Copies another material's maps and/or labels into this manager.
    void copy_maps_from(int materialId, bool maps, bool labels);
    // Slots among colour, bump, specular and opacity holding that procedural shader type.
    int texture_use_count(const QString& proceduralType) const;

    // Texture slots.
    bool set_procedural_texture(const char* type, int kind);
    bool texture_sync(const tvkMaterial_texture* record) const;
    void set_texture_sync(const tvkMaterial_texture* record, bool value);
    void sync_texture_placement(tvkMaterial_texture* record);
    static bool copy_procedural_map_parameters(const tvkMaterial_texture* source,
                                               tvkMaterial_texture* target);

    tvkMaterial_texture* slot(int kind);

    // Placement: a picked view pixel becomes the map's centre (false for a planar label, which
    // goes through place_texture_at_hit); a planar placement facing the viewer at the picked
    // point; a reset of the placement to the edited object (rebuilds the material).
    bool place_texture_at_pixel(tvkMaterial_texture* record, int x, int y);
    bool place_texture_at_hit(tvkMaterial_texture* record, int x, int y, bool force);
    void fit_texture_to_object(tvkMaterial_texture* record);

    // Base-shader parameters, metadata ("key=value" entries joined by ";;;" in the base
    // shader's attribute text), renaming and the previous-material memory.
    bool set_color(const char* name, float r, float g, float b, const QString& colorName);
    // Values of the edited material's parameters: `entry` is a parameter of its base shader or
    // of a shader its maps or labels hold. False, and nothing written, for any other entry or
    // a value of another type. The edit is committed with commit_edit.
    bool set_parameter_color(tvkShader_edit_parm* entry, float r, float g, float b);
    bool set_parameter_float(tvkShader_edit_parm* entry, float value);
    bool set_parameter_int(tvkShader_edit_parm* entry, int value);
    bool set_parameter_bool(tvkShader_edit_parm* entry, bool value);
    bool set_parameter_text(tvkShader_edit_parm* entry, const QByteArray& utf8);
    std::vector<tvkShader_edit_parm*> color_parameters() const;
    QString metadata(const char* key) const;
    // An empty value removes the entry. A key or value that would not read back as the same
    // entry is refused (false) and the text is left as it was.
    bool set_metadata(const char* key, const QString& value);
    void write_parameters_xml(QXmlStreamWriter& writer) const;
    bool rename_material(const char* name, bool force);
    void remember_material(int materialId);
    void restore_previous_material();
    void clear_material_history();

    tvkMaterial_texture color_map;
    tvkMaterial_texture specular_map;
    tvkMaterial_texture bump_map;
    tvkMaterial_texture opacity_map;
    std::vector<tvkMaterial_texture> labels; // overlay order, first on top
    std::vector<tvkShader_edit_parm>* parameters = nullptr;
    bool has_color = false;
    bool has_specular = false;
    std::deque<HistoryEntry> history;

  signals:
    // An edit of that material was committed (commit_edit).
    void materialEdited(int materialId);
    void texturePositionChanged(tvkMaterial_texture* map);
    void refreshMaterial(tvkShader_edit* edit);
    // A deleted node showed this material.
    void materialDeleted(int materialId);
    // A material entered the scene (a linked assignment made it an in-project material).
    void newInprojectMaterial(int materialId);
    // The in-project material list should be read again.
    void refreshInprojectMaterialsSignal();

  private:
    // Whether `entry` belongs to the edited material: its base shader, or a shader a slot or a
    // label holds.
    bool holds_entry(const tvkShader_edit_parm* entry) const;
    tvkScene_builder* scene_builder() const;
    // New shader of that type through the builder (API locked by the caller); null when refused.
    tvkShader* build_shader(const char* type);
    tvkShader_edit* open_edit(tvkShader* shader);
    void release(tvkShader_edit* edit);
    // Takes an edit that sits in no tree into the manager's own keeping (see loose_edits).
    void keep_loose(tvkShader_edit* edit);
    // Releases the loose edits nothing uses any more: every one not linked into the tree,
    // except (unless `all`) the base shader and those a slot record or label still holds.
    // `writingBack`: inside rebuild_composite's batch, where edits it released are skipped.
    void release_unused_loose(bool all, bool writingBack = false);
    bool held_by_slot(const tvkShader_edit* edit) const;
    void clear_slot_edits();
    void read_color_like(tvkMaterial_texture& record, int hint, bool& has);
    void read_bump_slot();
    void read_label(tvkShader_edit* overlay, tvkMaterial_texture& record);
    void read_texture_parameters(tvkMaterial_texture& record);

    void write_base_maps();
    tvkShader_edit* link_map(tvkShader_edit_parm* entry, tvkMaterial_texture& record,
                             const char* wantedImageType, bool switchImageTypes);
    bool write_color_part();
    void write_specular_part();
    void write_texture_parameters(tvkShader_edit* edit, tvkMaterial_texture& record,
                                  const float defaultColor[3]);
    void write_bump_texture_parameters(tvkShader_edit* edit, tvkMaterial_texture& record);
    void write_bump_wrapper();
    void write_bump_texture();
    void drop_bump_wrapper();
    void write_composite(const std::vector<tvkMaterial_texture*>& overlays);
    void write_overlay(tvkShader_edit* overlay, tvkMaterial_texture& record);
    tvkShader_edit* write_label_texture(tvkShader_edit* existing, tvkMaterial_texture& record);
    void drop_composite();
    void detach_everywhere(tvkShader_edit* child);
    void adopt_copied_texture(tvkMaterial_texture& record);

    tvkShader_edit* material_edit = nullptr;
    tvkShader_edit* snapshot = nullptr;
    tvkShader_edit* bump_texture_edit = nullptr;
    tvkShader_edit* below_edit = nullptr;
    tvkShader_edit* base_edit = nullptr;
    tvkShader_edit* composite_edit = nullptr;
    tvkShader_edit* bump_wrapper_edit = nullptr;
    float diffuse_color[3] = {0.5f, 0.5f, 0.5f};
    float specular_color[3] = {0.0f, 0.0f, 0.0f};
    float default_map_color[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.0f;
    int object_id = -1;
    VContext* context;
    tvkRT_api* api;
    std::optional<int> edit_source;
    // Edits released during one write-back (the old top is released only once).
    std::vector<tvkShader_edit*> releasedThisRound;
    // Edits this manager opened or took off the tree that sit in no tree: a base shader not
    // written back yet, a new or copied procedural map, a map taken off a replaced base or
    // unlinked while disabled. The tree under material_edit owns everything linked into it.
    std::vector<tvkShader_edit*> loose_edits;
};

// Sets a map's image file and, from the image's pixel size, its size and (when reset, or when
// the map had no file) the aspect of its scale; an image that does not load gives 1 x 1.
void load_texture_map_image(tvkMaterial_texture* record, const QString& path, VContext* context, bool reset);
