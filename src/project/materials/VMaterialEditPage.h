// The project window's Material tab: edits one material of the scene at a time through the
// context's main material manager. A header (thumbnail, name, "Save to library", "Type:") over
// the tabs "Properties", "Textures" (four map slots) and "Labels". Every edit ends in
// parameterUpdated, which keeps the maps in step, commits the edit through the material
// manager (an undo step only when the edit comes from another source than the one before; a
// material put under edit starts afresh) and asks for a fresh thumbnail.
#pragma once
#include "VMaterialTypeTable.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <set>

Q_MOC_INCLUDE(<QMimeData>)
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMimeData;
class QSplitter;
class QStackedLayout;
class QTabWidget;
class QToolButton;
class VContext;
class VMaterialLabelPage;
class VMaterialMapPage;
class VMaterialPropertiesWidget;
class VPixmapLabel;
class VProjectMaterialModel;
class VProjectMaterialView;
class VTextureButton;
class VTextureMapInputWidget;
class tvkMaterial_manager;
class tvkMaterial_texture;
class tvkShader_edit;

class VMaterialEditPage : public QWidget
{
    Q_OBJECT

  public:
    // Posted to the page: rebuild after a type change; a fresh thumbnail.
    static constexpr int kRebuildEvent = 1000;
    static constexpr int kThumbnailEvent = 1001;
    // Undo keys of the page's own commits.
    static constexpr int kKeyColorMap = 2;
    static constexpr int kKeySpecularMap = 3;
    static constexpr int kKeyTypeChange = 4;

    explicit VMaterialEditPage(VProjectMaterialModel* model, QWidget* parent = nullptr);
    ~VMaterialEditPage() override;

    int editedMaterialId() const { return materialId; }
    int editedObjectId() const { return objectId; }
    // The map slot a control stands for (0 colour, 1 specular, 2 bump, 3 opacity), -1 none.
    int mapOfSender(const QObject* object) const;

    // The parts, for the project window and for tests.
    QTabWidget* tabs() const { return tabWidget; }
    QComboBox* typeBox() const { return typeCombo; }
    QLineEdit* nameField() const { return nameEdit; }
    VPixmapLabel* thumbnailLabel() const { return thumbnail; }
    VMaterialPropertiesWidget* panel() const { return parameterPanel; }
    VMaterialLabelPage* labelsPage() const { return labelPage; }

    VMaterialMapPage* mapPage(int slot) const;
    VTextureButton* mapButton(int slot) const;
    QWidget* currentMapPage() const;
    QSplitter* contentSplitter() const { return splitter; }
    // The scene's materials below the editor; null when the configuration leaves it out.
    VProjectMaterialView* projectMaterials() const { return projectMaterialView; }

  signals:
    void showPage();

  public slots:
    void editMaterial(int matId, int objId);
    void updateEditMaterial(int matId, int objId);
    void initRTApi();
    // Rebuilds for the manager's material, keeping the tab, map page and label row shown.
    void refreshMaterial(tvkShader_edit* shader_edit);
    void materialDeleted(int material_id);
    void materialUpdated(int mat_id, QPixmap* px);
    void materialRenamed(int mat_id, const QString& name);
    void refreshIfMaterialInSet(const std::set<int>& material_set);
    void saveMaterialName();
    void saveToLibrary();
    void shaderTypeChanged(int index);
    void parameterUpdated(int updateId = 0);
    void loadTextureMapFromDrop(const QMimeData* data, QWidget* source = nullptr);
    void loadTextureMap(QWidget* origin = nullptr);
    void refreshTextureMap(QWidget* origin = nullptr);
    void visibleTextureMap();
    void deleteTextureMap(QWidget* origin = nullptr);
    void proceduralTexture(bool enable, tvkMaterial_texture* map);
    void syncWithMatchingProceduralMap(tvkMaterial_texture* map);
    void colorButton();
    void specularButton();
    void bumpButton();
    void opacityButton();
    void showColorMap();
    void showSpecularMap();

  protected:
    bool event(QEvent* event) override;

  private:
    void rebuild();
    void loadMaterialTypes();
    QWidget* createHeader();
    void fillTypeCombo();
    QWidget* createTabs();
    QWidget* createTexturesTab();
    void createMapSlot(int slot, const QString& label, QHBoxLayout* buttons, QStackedLayout* stack);
    void showFirstMapPage();
    void showMapPage(int slot);
    void syncOtherMaps(int slot);
    void setMapTexture(const QString& path, int slot, bool forceReload, bool resetPlacement);
    QString chooseTextureFile();
    VTextureMapInputWidget* mapInput(int slot) const;
    tvkMaterial_texture* slotRecord(int slot) const;
    void connectNameEdit(bool on);
    void requestThumbnail();
    void renewSceneTreeIcon();

    VContext* context;
    tvkMaterial_manager* manager = nullptr;
    int materialId = -1;
    int objectId = -1;
    QVector<VMaterialTypeRow> materialTypes;
    QSplitter* splitter = nullptr;
    VProjectMaterialView* projectMaterialView = nullptr;
    QTabWidget* tabWidget = nullptr;
    VProjectMaterialModel* model;
    QWidget* headerWidget = nullptr;
    QWidget* tabsWidget = nullptr;
    QWidget* contentWidget = nullptr;
    VMaterialPropertiesWidget* parameterPanel = nullptr;
    QStackedLayout* mapStack = nullptr;
    VMaterialLabelPage* labelPage = nullptr;
    QLineEdit* nameEdit = nullptr;
    QComboBox* typeCombo = nullptr;
    VPixmapLabel* thumbnail = nullptr;
    VMaterialMapPage* pages[4] = {nullptr, nullptr, nullptr, nullptr};
    VTextureButton* buttons[4] = {nullptr, nullptr, nullptr, nullptr};
    bool building = false;
};
