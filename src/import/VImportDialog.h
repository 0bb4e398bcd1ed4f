// The import dialog that fills an import record; the import issue builds its pages.
#pragma once
#include <QDialog>

class VContext;
struct VImport_parm;

class VImportDialog : public QDialog
{
    Q_OBJECT

  public:
    VImportDialog(VContext* context, VImport_parm* record, bool newScene, QWidget* parent = nullptr)
        : QDialog(parent), context(context), record(record), newScene(newScene)
    {
    }

  private:
    VContext* context;
    VImport_parm* record;
    bool newScene;
};
