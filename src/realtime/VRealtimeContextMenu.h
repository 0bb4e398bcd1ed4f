// The realtime view's context menu for one right click: material, move, visibility, camera
// and delete entries about the part under the clicked pixel and the current selection. The
// view makes one on the stack per click; every entry picks at the pixel again when it runs.
#pragma once
#include <QObject>

#include <memory>

class QMenu;
class VContext;
class VNode;
class tvkScene_manager;

class VRealtimeContextMenu : public QObject
{
    Q_OBJECT

  public:
    explicit VRealtimeContextMenu(VContext* context);
    ~VRealtimeContextMenu() override;

    // Builds the menu for the pixel and runs it at the mouse cursor through the prompt
    // service; returns once the menu closed and the chosen entry ran.
    void exec(int x, int y);
    // Builds the menu for the pixel without running it (owned by this object).
    QMenu* build(int x, int y);

  public slots:
    void editMaterial();
    void copyMaterial();
    void pasteMaterial();
    void unlinkMaterial();
    void linkMaterial();
    void addMaterialToLibrary();
    void hideObject();
    void unhideLastHide();
    void delete_object();
    void select_material();
    void select_object();
    void move_part();
    void move_object();
    void move_selection();
    void showAllObjects();
    void object_center_and_fit();
    void pick_pivot_object_center();
    void pick_pivot();
    void showOnly();
    void showInSceneTree();
    void showSelectionInSceneTree();
    // Reachable only by name.
    void refresh_render();
    void import_linked();
    void add_object_to_render_layer();
    void add_rounded_edges();
    void part_info();
    void nurbs_dump();
    void dummy();

  private:
    struct Hit {
        bool found = false;
        int objectId = -1;
        int materialId = -1;
    };
    Hit pickHit() const;
    // "Undo Hide Part", enabled only while a hide can be taken back.
    void addUndoHide(QMenu* menu);
    VNode* nodeAtPixel() const;
    // The selection holds nodes and the scene page shows it.
    bool withSelection() const;
    void removeFromView(void (tvkScene_manager::*onSelection)(), void (tvkScene_manager::*onObject)(int));
    void announceInprojectMaterials();
    bool hitModelBox(double min[3], double max[3]) const;

    VContext* context;
    int pixelX = 0;
    int pixelY = 0;
    std::unique_ptr<QMenu> menu;
};
