// The materials the open scene uses, as thumbnails or as a tree, fed by the in-project
// material model: open, rename, copy, link, select the parts of, save and re-render them,
// replace them or their colour by drops, drag them out, and (in the tree) show and toggle
// their colour-change animations.
#pragma once
#include "VColor.h"

#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QButtonGroup;
class QListWidgetItem;
class QProgressDialog;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidgetItem;
class VContext;
class VIntegerSlider;
class VNode_animation;
class VProjectMaterialList;
class VProjectMaterialModel;
class VProjectMaterialTreeWidget;

class VProjectMaterialView : public QWidget
{
    Q_OBJECT
  public:
    explicit VProjectMaterialView(VProjectMaterialModel* model);

    void renameMaterial(int id);
    void refreshAll();
    // The material ids of the selected items of the presentation shown, in selection order.
    QList<int> selectedMaterialIds() const;

    VProjectMaterialList* iconListWidget() const { return iconList; }
    VProjectMaterialTreeWidget* treeWidget() const { return tree; }
    QStackedWidget* stackWidget() const { return stack; }
    VIntegerSlider* sizeSlider() const { return iconSizeSlider; }
    QPushButton* viewAllMaterialsButton() const { return viewAllButton; }
    QProgressDialog* progressWidget() const { return progressDialog; }
    QToolButton* zoomOutToolButton() const { return zoomOutButton; }
    QToolButton* zoomInToolButton() const { return zoomInButton; }
    int currentIconSize() const { return iconSize; }
    bool refreshPending() const { return refreshTimer.isActive(); }
    // The icon-list and tree items of a material; nulls when the view has none.
    QPair<QListWidgetItem*, QTreeWidgetItem*> itemsOf(int id) const { return items.value(id); }

  public slots:
    void materialUpdated(int id, QPixmap* px);
    void iconSizeUpdated(int val);
    void iconListResize(int val);
    void renderItems(QList<int> ids);
    void refreshAllTimerEvent();
    void selectPartsWithMaterial();
    void copyMaterial(int mat_id);
    void openProgress(int nitems);
    void closeProgress();
    void refreshView();
    void materialRenamed(int mat_id, const QString& newName);
    void materialDeleted(int mat_id);
    void promptMaxInprojectMaterials(int nMaterials);
    void viewAllInprojectMaterials();
    void itemDoubleClicked(QListWidgetItem* item);
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void replaceMaterial(QList<int> ids, int dst_id);
    void replaceColor(QList<int> ids, VColor color, QString colorName);
    void addColorChangeAnimation(int mat_id);
    bool supportColorChangeAnimation(int mat_id);
    void updateAnimations(int mat_id);
    void setListMode();
    void setIconMode();
    void itemSelectionChanged();
    void itemChanged(QTreeWidgetItem* item, int column);
    void deleteAnimation(QTreeWidgetItem* item);
    void animationHidden(VNode_animation* node, bool hidden);
    void animationAdded(VNode_animation* node);
    void animationDeleted(VNode_animation* node);
    void timelineSelectionChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QWidget* createModeBar();
    void storeIconSize(int size);
    void applyIconSize(int size);
    void clearItems();
    void selectItems(QListWidgetItem* listItem, QTreeWidgetItem* treeItem);
    void centreViewAllButton();
    void linkMaterials(const QList<int>& ids);
    void connectSelection(bool on);
    void connectItemChanged(bool on);
    QTreeWidgetItem* animationEntry(VNode_animation* node) const;
    QTreeWidgetItem* addAnimationEntry(QTreeWidgetItem* parent, VNode_animation* node, bool withIcon);
    static void setEntryState(QTreeWidgetItem* entry, VNode_animation* node);

    VContext* context;
    bool treeInListMode = true;
    QStackedWidget* stack = nullptr;
    VProjectMaterialList* iconList = nullptr;
    VProjectMaterialTreeWidget* tree = nullptr;
    QMap<int, QPair<QListWidgetItem*, QTreeWidgetItem*>> items;
    QProgressDialog* progressDialog = nullptr;
    QTimer refreshTimer;
    // Not owned; the model may go before the view when a window is torn down.
    QPointer<VProjectMaterialModel> model;
    QPushButton* viewAllButton = nullptr;
    QString selectedName;
    QToolButton* zoomOutButton = nullptr;
    QToolButton* zoomInButton = nullptr;
    VIntegerSlider* iconSizeSlider = nullptr;
    int iconSize = 64;
    QButtonGroup* modeButtons = nullptr;
};
