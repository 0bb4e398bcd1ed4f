/*
 * Builds a dock whose pages sit in one tab widget and brings the requested page forward. The
 * constructor creates the pages, files each under its type number and connects them with one
 * another and with the camera and undo contexts. Later requests from those objects reach open(),
 * which finds the tab through the type number, shows the dock and announces it; a change of tab
 * also renames the dock. Geometry is written on destruction but read back only when
 * restoreWindowGeometry() is called.
 */
#include "VProjectWindow.h"

#include "VCameraContext.h"
#include "VCameraPage.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VScenePage.h"
#include "VEnvironmentPage.h"
#include "VMaterialEditPage.h"
#include "VProjectMaterialModel.h"
#include "VSettingsPage.h"
#include "VTextIconTabBar.h"
#include "VTextIconTabWidget.h"
#include "VUndo.h"

#include <QIcon>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace
{

// Shared by the destructor and restoreWindowGeometry(); both must use the same key or the stored
// geometry is not found.
const char* const kProjectWindowGeometryKey = "VProjectWindow.geometry";

} // namespace

VProjectWindow::VProjectWindow(VContext* owner, QWidget* parent)
    : QDockWidget(tr("Project"), parent), context(owner), tabs(new VTextIconTabWidget),
      materials(new VProjectMaterialModel(owner))
{
    connect(tabs, &VTextIconTabWidget::tabHeaderStyleUpdated, this, &VProjectWindow::tabHeaderStyleUpdated);
    if (auto* configuration = context->configuration())
        tabs->textIconTabBar()->setTabHeaderStyle(configuration->tabHeaderStyleProject);
    tabs->setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    // Gives the model to the dock, which deletes it as one of its children.
    materials->setParent(this);
    // The order of the addPage calls is the order of the tabs; lookups go by the type number, so
    // the tabs can be reordered without touching callers.
    auto* scenePage = new VScenePage(context, materials);
    addPage(tr("Scene"), QStringLiteral(":/ui/project/project_scene_icon_active.png"),
            QStringLiteral(":/ui/project/project_scene_icon_inactive.png"), Scene, scenePage);
    materialPage = new VMaterialEditPage(materials);
    addPage(tr("Material"), QStringLiteral(":/ui/project/project_material_icon_active.png"),
            QStringLiteral(":/ui/project/project_material_icon_inactive.png"), Material, materialPage);
    auto* environmentPage = new VEnvironmentPage(context);
    addPage(tr("Environment"), QStringLiteral(":/ui/project/project_environment_icon_active.png"),
            QStringLiteral(":/ui/project/project_environment_icon_inactive.png"), Environment,
            environmentPage);
    addPage(tr("Camera"), QStringLiteral(":/ui/project/project_camera_icon_active.png"),
            QStringLiteral(":/ui/project/project_camera_icon_inactive.png"), Camera,
            new VCameraPage(context));
    addPage(tr("Settings"), QStringLiteral(":/ui/project/project_settings_icon_active.png"),
            QStringLiteral(":/ui/project/project_settings_icon_inactive.png"), Settings,
            new VSettingsPage(context));

    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);
    contents->setMinimumWidth(300);
    // The tab widget was made without a parent; adding it to the layout puts it under contents,
    // and setWidget puts that under the dock.
    layout->addWidget(tabs);
    setWidget(contents);
    // Connected only after the pages are in: adding the first tab already changes the current
    // index, at a moment when its tooltip, the source of the title, is not yet set. The direct
    // call below then sets the first title.
    connect(tabs, &QTabWidget::currentChanged, this, &VProjectWindow::currentTabChanged);
    currentTabChanged(tabs->currentIndex());
    connect(scenePage, &VScenePage::showPage, this, &VProjectWindow::showScenePage);
    connect(materialPage, &VMaterialEditPage::showPage, this, &VProjectWindow::showMaterialPage);
    connect(scenePage, &VScenePage::refreshEnvironmentAndGroundSize, environmentPage,
            &VEnvironmentPage::refreshEnvironmentAndGroundSize);
    connect(materials, &VProjectMaterialModel::materialRenamed, scenePage, &VScenePage::materialRenamed);
    connect(materials, &VProjectMaterialModel::showSceneTree, this, &VProjectWindow::showScenePage);
    connect(scenePage, &VScenePage::refreshMaterialEdit, materialPage,
            &VMaterialEditPage::refreshIfMaterialInSet);
    // Either context may be null, and the links are made only here, so a context that appears
    // later is not connected.
    if (VCameraContext* camera = context->camera())
        connect(camera, &VCameraContext::editCamera, this, &VProjectWindow::editCamera);
    if (VUndo* undo = context->undo())
        connect(undo, &VUndo::sceneUnitsRestored, this, &VProjectWindow::refreshSceneInformation);
}

void VProjectWindow::refreshSceneInformation()
{
    if (auto* scenePage = qobject_cast<VScenePage*>(page(Scene)))
        scenePage->refreshSceneInformation();
}

void VProjectWindow::editCamera(VNode* node)
{
    // The page is brought forward before the camera is selected on it.
    open(Camera);
    if (auto* cameras = qobject_cast<VCameraPage*>(page(Camera)))
        cameras->selectCamera(node);
}

void VProjectWindow::addPage(const QString& label, const QString& activeImage, const QString& inactiveImage,
                             int type, QWidget* page)
{
    QIcon icon;
    // Selected and Active, the mode under the mouse, share one picture; Normal has the other.
    icon.addPixmap(QPixmap(activeImage), QIcon::Selected, QIcon::Off);
    icon.addPixmap(QPixmap(inactiveImage), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(activeImage), QIcon::Active, QIcon::Off);
    page->setContentsMargins(3, 0, 3, 0);
    // Inserting under a type already in use would replace the earlier page in the map while its
    // tab stayed, so each type is used once.
    pages.insert(type, page);
    const int index = tabs->addTab(page, icon, label);
    // More than a hint: currentTabChanged reads the tooltip back as the dock's title.
    tabs->setTabToolTip(index, label);
}

void VProjectWindow::showPage(int type)
{
    if (QWidget* shown = page(type))
        tabs->setCurrentWidget(shown);
}

int VProjectWindow::currentPage() const
{
    QWidget* current = tabs->currentWidget();
    // Searches the map backwards, from widget to type. The types start at 1, so 0 cannot be
    // mistaken for a page.
    return current ? pages.key(current, 0) : 0;
}

void VProjectWindow::open(int type)
{
    // The tab is switched before the dock is shown, so it appears with the right page. Type 0 has
    // no page, so the current tab stays, yet the dock is still shown and opened() emitted.
    showPage(type);
    show();
    raise();
    emit opened();
}

void VProjectWindow::currentTabChanged(int index)
{
    // The dock's header shows the page's name.
    setWindowTitle(index >= 0 ? tabs->tabToolTip(index) : tr("Project"));
}

VProjectWindow::~VProjectWindow()
{
    // Has to happen in this destructor's body, while the widget part of the object still exists.
    QSettings().setValue(QLatin1String(kProjectWindowGeometryKey), saveGeometry());
}

void VProjectWindow::tabHeaderStyleUpdated(int style)
{
    if (auto* configuration = context->configuration())
        configuration->set(&VConfigurationContext::tabHeaderStyleProject, style);
}

void VProjectWindow::restoreWindowGeometry()
{
    // On a first run the stored value is an empty array, which restoreGeometry rejects, so the
    // default size below applies.
    if (restoreGeometry(QSettings().value(QLatin1String(kProjectWindowGeometryKey)).toByteArray()))
        return;
    resize(300, 700);
    QScreen* holder = screen();
    const QRect available = holder ? holder->availableGeometry() : QRect();
    // An unknown screen gives an invalid rectangle and no move. Only the top left corner is tested
    // and only the height corrected: with the available area starting at y = 25, a window at (100,
    // 0) goes to (100, 25).
    if (available.isValid() && !available.contains(pos()))
        move(x(), available.top());
}
