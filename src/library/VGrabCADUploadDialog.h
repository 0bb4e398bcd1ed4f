// Picks rendered images from the renderings folder and hands their paths to the first plug-in
// that uploads renderings (capability 16 with a menu object for the renderings tab). The
// dialog itself sends nothing anywhere.
#pragma once
#include <QDialog>
#include <QList>

#include <functional>

class QFileSystemModel;
class QTreeView;
class VPluginInterface;

class VGrabCADUploadDialog : public QDialog
{
    Q_OBJECT

  public:
    // Shows the configuration's renderings folder.
    explicit VGrabCADUploadDialog(QWidget* parent = nullptr);
    ~VGrabCADUploadDialog() override;

    QTreeView* view() const { return tree; }
    QFileSystemModel* model() const { return files; }
    // The selected paths in selection order, each once.
    QStringList selectedPaths() const;

    // The interfaces of the enabled plug-ins with capability 16, in the host's order; the
    // default asks the application context's plug-in host.
    std::function<QList<VPluginInterface*>()> uploadPlugins;

  public slots:
    void accept() override;

  private:
    QTreeView* tree = nullptr;
    QFileSystemModel* files = nullptr;
};
