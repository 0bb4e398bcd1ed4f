#include "VGrabCADUploadDialog.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginEvent.h"
#include "VPluginInterface.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtDebug>

namespace
{

constexpr uint32_t kRenderingsTabCapability = 16;

QString renderingsFolder()
{
    VContext* context = VContext::instance();
    VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    return configuration ? configuration->screenshotFolder : QString();
}

QList<VPluginInterface*> hostUploadPlugins()
{
    QList<VPluginInterface*> interfaces;
    VContext* context = VContext::instance();
    VPluginContext* host = context ? context->plugins() : nullptr;
    if (!host)
        return interfaces;
    for (VPlugin* plugin : host->pluginsWithCapability(kRenderingsTabCapability, true))
        if (VPluginInterface* instance = plugin->instance())
            interfaces.append(instance);
    return interfaces;
}

} // namespace

VGrabCADUploadDialog::VGrabCADUploadDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      uploadPlugins(hostUploadPlugins)
{
    setWindowTitle(tr("Upload to GrabCAD"));
    resize(500, 400);

    files = new QFileSystemModel(this);
    files->setFilter(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    const QString folder = renderingsFolder();
    const QModelIndex root = files->setRootPath(folder);

    tree = new QTreeView;
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setModel(files);
    tree->setRootIndex(root);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Upload"));
    connect(buttons, &QDialogButtonBox::accepted, this, &VGrabCADUploadDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VGrabCADUploadDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select renderings to upload to GrabCAD")));
    layout->addWidget(tree);
    layout->addWidget(buttons);
}

VGrabCADUploadDialog::~VGrabCADUploadDialog() = default;

QStringList VGrabCADUploadDialog::selectedPaths() const
{
    QStringList paths;
    for (const QModelIndex& row : tree->selectionModel()->selectedRows()) {
        const QString path = files->filePath(row);
        if (!paths.contains(path))
            paths.append(path);
    }
    return paths;
}

void VGrabCADUploadDialog::accept()
{
    QStringList paths = selectedPaths();
    qDebug() << "Uploading files: " << paths;
    const QList<VPluginInterface*> candidates = uploadPlugins ? uploadPlugins() : QList<VPluginInterface*>();
    for (VPluginInterface* plugin : candidates) {
        if (!plugin || !plugin->askObject<void>(VPluginInterface::GetLibraryMenuItem))
            continue;
        // The event and the list are valid only during the call.
        VPluginEvent event(VPluginEvent::SelectedFiles, &paths);
        plugin->handleEvent(&event);
        break;
    }
    QDialog::accept();
}
