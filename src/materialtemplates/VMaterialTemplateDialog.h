// The material template editor: the templates on the left, the current template's rows on
// the right. Templates are made by hand or from the scene, duplicated, exported, imported and
// deleted; rows are edited; the current template is applied to the scene or to a chosen part.
// Every change is written to the template's files at once. Close only hides the window.
#pragma once
#include <QWidget>

class QLabel;
class QMenu;
class QMoveEvent;
class QPushButton;
class QShowEvent;
class QToolButton;
class VContext;
class VMaterialTemplateList;
class VMaterialTemplateManager;
class VMaterialTemplateTreeWidget;

class VMaterialTemplateDialog : public QWidget
{
    Q_OBJECT

  public:
    explicit VMaterialTemplateDialog(QWidget* parent);
    ~VMaterialTemplateDialog() override;

    VMaterialTemplateList* templateList() const { return list; }
    VMaterialTemplateTreeWidget* mappingTree() const { return tree; }
    QPushButton* applyButton() const { return apply; }
    QMenu* addMenu() const { return addEntries; }
    QMenu* settingsMenu() const { return settingsEntries; }
    QMenu* applyMenu() const { return applyEntries; }
    QLabel* nameLabel() const { return templateName; }
    QLabel* sourceLabel() const { return sourceType; }
    // "Template N", N counting up from the number of templates plus one until it is free.
    QString uniqueTemplateName() const;

  public slots:
    void populateTemplateList();
    void templateSelected();
    void addManualTemplatePart();
    void addManualTemplateMaterial();
    void addAutomaticTemplatePart();
    void addAutomaticTemplateMaterial();
    void duplicateTemplate();
    void importClicked();
    void exportClicked();
    void addItem();
    void deleteItem();
    void templateUpdated();
    void applyScene();
    void applySelected();

  protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildMenus();
    QWidget* buildLayout();
    bool createTemplate(int type);
    void addAutomaticTemplate(int type);
    VMaterialTemplateManager* store() const;

    VContext* context;
    VMaterialTemplateList* list;
    VMaterialTemplateTreeWidget* tree;
    QToolButton* addButton = nullptr;
    QToolButton* settingsButton = nullptr;
    QPushButton* apply = nullptr;
    QMenu* applyEntries = nullptr;
    QMenu* settingsEntries = nullptr;
    QMenu* addEntries = nullptr;
    QLabel* templateName = nullptr;
    QLabel* sourceType = nullptr;
};
