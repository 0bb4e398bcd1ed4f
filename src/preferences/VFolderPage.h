// The "Folders" page: the resource root, the three output folders and the six library
// folder lists, either all under the root or each set on its own. Changes take effect
// after a restart, which apply() offers.
#pragma once
#include "VFolderEntry.h"
#include "VPreferencesPage.h"

#include <QList>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class VConfigurationContext;

// One folder row; copies share the widgets. Exactly one of singleKey and listKey is set: the
// configuration key of a single folder, or of a folder list, which the row edits in `list`
// until apply() stores it.
struct VFolderRow {
    QHBoxLayout* layout = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
    QString VConfigurationContext::*singleKey = nullptr;
    QString name;
    VFolderList VConfigurationContext::*listKey = nullptr;
    VFolderList list;
    VFolderList initialList;
};

class VFolderPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    explicit VFolderPage(VContext* context);

    void apply() override;
    QString name() const override { return tr("Folders"); }

    const QList<VFolderRow>& folderRows() const { return rows; }
    QRadioButton* allFoldersRadio() const { return allRadio; }
    QRadioButton* customizeFoldersRadio() const { return customizeRadio; }

  public slots:
    void radioClicked();
    void folderClicked();

  private:
    VFolderRow makeRow(const QString& name, QString VConfigurationContext::*single,
                       VFolderList VConfigurationContext::*list);
    QString resourceRoot() const;
    void showRow(const VFolderRow& row, const QString& text, const QString& tip);
    void showList(const VFolderRow& row);
    bool isResourceRow(const VFolderRow& row) const { return row.name == QLatin1String("Resources"); }
    QString underRoot(const QString& root, const VFolderRow& row) const;
    void fillRows();
    void createFolder(const QString& path);

    QRadioButton* allRadio = nullptr;
    QRadioButton* customizeRadio = nullptr;
    QList<VFolderRow> rows;
};
