// The list of material templates in the template window: renamed in place, exported,
// duplicated and deleted from its context menu (Delete deletes too). It acts on the store's
// current template, which the window keeps equal to the selected row.
#pragma once
#include <QListWidget>

class QContextMenuEvent;
class VMaterialTemplateManager;

class VMaterialTemplateList : public QListWidget
{
    Q_OBJECT

  public:
    explicit VMaterialTemplateList(VMaterialTemplateManager* store = nullptr);

    void setStore(VMaterialTemplateManager* store) { templates = store; }
    VMaterialTemplateManager* store() const { return templates; }
    void addTemplateItem(const QString& name, bool readOnly);

  signals:
    void updateList();
    void exportTemplate();
    void duplicateTemplate();

  public slots:
    void deleteEntry();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    VMaterialTemplateManager* templates;
};
