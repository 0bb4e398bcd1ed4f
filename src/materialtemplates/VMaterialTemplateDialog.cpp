/*
 * Builds the template window: the template list on the left, the current template's rows on the
 * right, and the menus for adding, managing and applying templates. The constructor makes the
 * menus first, because the tool buttons and Apply attach them, then lays out the panes, connects
 * the signals and fills the list last. Signals from the list, the tree and the menus lead to slots
 * that work on the manager's current template. The manager is reached through store(), which is
 * null without a context, so its users have to test it.
 */
#include "VMaterialTemplateDialog.h"

#include "VContext.h"
#include "VGuiHelpers.h"
#include "VLibraryContext.h"
#include "VMaterialTemplateList.h"
#include "VMaterialTemplateManager.h"
#include "VMaterialTemplateTreeWidget.h"
#include "VToolBar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// The geometry is written by the destructor and read by the constructor under this one key;
// changing it forgets the stored size and position.
constexpr char kGeometryKey[] = "VMaterialTemplateDialog.geometry";

// The button has no parent until a toolbar takes it. setMenu does not take ownership of the menu,
// which stays with the dialog, and InstantPopup opens it on a press without a default action.
QToolButton* flatMenuButton(QMenu* menu, const char* normal, const char* hover)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setAutoRaise(true);
    button->setIcon(iconFromFiles(normal, hover));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

// Made without a parent; the layout it is added to gives it one. The 30 pixels equal the fixed
// height of the toolbar in the same grid row.
QToolButton* squareButton(const QString& text, const QString& tip)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setFixedSize(30, 30);
    return button;
}

} // namespace

// Fields are initialised in the order the class declares them, and store(), called for the list,
// reads context; context must therefore stay declared before list. The list and the tree get their
// parent later, when buildLayout's layouts are installed.
VMaterialTemplateDialog::VMaterialTemplateDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool), context(VContext::instance()), list(new VMaterialTemplateList(store())),
      tree(new VMaterialTemplateTreeWidget(context))
{
    setWindowTitle(tr("Vistrel Material Templates"));
    buildMenus();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildLayout(), 1);
    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    apply = new QPushButton(tr("Apply"));
    // With a menu set, a click on the button opens the entries instead of acting itself.
    apply->setMenu(applyEntries);
    // templateSelected enables it once a template is shown and disables it again when there is
    // none.
    apply->setEnabled(false);
    auto* close = new QPushButton(tr("Close"));
    buttons->addWidget(apply);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(list, &VMaterialTemplateList::updateList, this, &VMaterialTemplateDialog::populateTemplateList);
    // populateTemplateList breaks and remakes exactly this connection while it refills the list,
    // so a change of signal or slot here has to be made there too.
    connect(list, &QListWidget::itemSelectionChanged, this, &VMaterialTemplateDialog::templateSelected);
    connect(list, &VMaterialTemplateList::exportTemplate, this, &VMaterialTemplateDialog::exportClicked);
    connect(list, &VMaterialTemplateList::duplicateTemplate, this,
            &VMaterialTemplateDialog::duplicateTemplate);
    // The tree's own requests and the + and - buttons under it share the same two slots.
    connect(tree, &VMaterialTemplateTreeWidget::addItem, this, &VMaterialTemplateDialog::addItem);
    connect(tree, &VMaterialTemplateTreeWidget::deleteItem, this, &VMaterialTemplateDialog::deleteItem);
    connect(tree, &VMaterialTemplateTreeWidget::updateItems, this, &VMaterialTemplateDialog::templateUpdated);
    connect(tree, &VMaterialTemplateTreeWidget::refreshItems, this,
            &VMaterialTemplateDialog::populateTemplateList);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    setMinimumWidth(500);
    // restoreGeometry returns false for an empty or unusable value, as on the first run, and the
    // default size then applies.
    if (!restoreGeometry(QSettings().value(QLatin1String(kGeometryKey)).toByteArray()))
        resize(500, 300);
    // Comes last because it runs templateSelected, which writes to the tree, both labels and the
    // Apply button.
    populateTemplateList();
}

VMaterialTemplateDialog::~VMaterialTemplateDialog()
{
    // Saved on destruction and not on close, as closing only hides the window and the same object
    // is shown again.
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
}

// The constructor passes this result to the list even when it is null; the list then has no
// manager to work with.
VMaterialTemplateManager* VMaterialTemplateDialog::store() const
{
    return context ? context->materialTemplates() : nullptr;
}

// Each menu is a child of the dialog and is destroyed with it. The entries only trigger slots, so
// the same slot can also serve a signal of the list, as exporting and duplicating do.
void VMaterialTemplateDialog::buildMenus()
{
    addEntries = new QMenu(this);
    QMenu* automatic = addEntries->addMenu(tr("Add Template - Automatic"));
    connect(automatic->addAction(tr("Part")), &QAction::triggered, this,
            &VMaterialTemplateDialog::addAutomaticTemplatePart);
    connect(automatic->addAction(tr("Material")), &QAction::triggered, this,
            &VMaterialTemplateDialog::addAutomaticTemplateMaterial);
    QMenu* manual = addEntries->addMenu(tr("Add Template - Manual"));
    connect(manual->addAction(tr("Part")), &QAction::triggered, this,
            &VMaterialTemplateDialog::addManualTemplatePart);
    connect(manual->addAction(tr("Material")), &QAction::triggered, this,
            &VMaterialTemplateDialog::addManualTemplateMaterial);
    addEntries->addSeparator();
    connect(addEntries->addAction(tr("Import")), &QAction::triggered, this,
            &VMaterialTemplateDialog::importClicked);

    settingsEntries = new QMenu(this);
    connect(settingsEntries->addAction(tr("Export")), &QAction::triggered, this,
            &VMaterialTemplateDialog::exportClicked);
    settingsEntries->addSeparator();
    connect(settingsEntries->addAction(tr("Duplicate")), &QAction::triggered, this,
            &VMaterialTemplateDialog::duplicateTemplate);
    // Deleting is handled by the list itself, unlike the other entries, which go to this window's
    // slots.
    connect(settingsEntries->addAction(tr("Delete")), &QAction::triggered, list,
            &VMaterialTemplateList::deleteEntry);

    applyEntries = new QMenu(this);
    connect(applyEntries->addAction(tr("To Scene")), &QAction::triggered, this,
            &VMaterialTemplateDialog::applyScene);
    connect(applyEntries->addAction(tr("To Selection")), &QAction::triggered, this,
            &VMaterialTemplateDialog::applySelected);
}

// Returns the panes in a widget without a parent, which the constructor's layout adopts. The grid
// has two rows: the list and the tree above, their buttons below, with only the upper row taking
// extra height.
QWidget* VMaterialTemplateDialog::buildLayout()
{
    auto* panes = new QWidget;
    auto* grid = new QGridLayout(panes);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(10);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    // The columns share the width 1 to 2: of 490 pixels left after the gap, the list gets about
    // 163 and the rows about 327, unless a minimum size demands more.
    grid->setColumnStretch(1, 2);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* title = new VToolBar(true);
    title->addSpacer();
    title->addWidget(new QLabel(tr("Templates")));
    title->addSpacer();
    left->addWidget(title);
    left->addWidget(list, 1);
    grid->addLayout(left, 0, 0);

    auto* tools = new VToolBar(true);
    tools->setFloatable(false);
    tools->setMovable(false);
    tools->setFixedHeight(30);
    // addEntries and settingsEntries must already exist here, since flatMenuButton attaches the
    // pointer it is given at this moment.
    addButton = flatMenuButton(addEntries, ":ui/project/add_dropdown_icon_inactive.png",
                               ":ui/project/add_dropdown_icon_hover.png");
    settingsButton = flatMenuButton(settingsEntries, ":ui/library/settings_dropdown_icon_inactive.png",
                                    ":ui/library/settings_dropdown_icon_hover.png");
    tools->addWidget(addButton);
    tools->addWidget(settingsButton);
    grid->addWidget(tools, 1, 0);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* heading = new VToolBar(true);
    heading->setFloatable(false);
    heading->setMovable(false);
    auto* labels = new QWidget;
    auto* labelLayout = new QVBoxLayout(labels);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    // Both labels stay empty until templateSelected fills them, and it clears them whenever no
    // template is shown.
    templateName = new QLabel;
    QFont bold = templateName->font();
    bold.setBold(true);
    // The product is cut to a whole number, not rounded: a 9 point font gives 11.7 and becomes 11.
    bold.setPointSize(int(bold.pointSizeF() * 1.3));
    templateName->setFont(bold);
    sourceType = new QLabel;
    labelLayout->addWidget(templateName);
    labelLayout->addWidget(sourceType);
    heading->addWidget(labels);
    right->addWidget(heading);
    right->addWidget(tree, 1);
    grid->addLayout(right, 0, 1);

    auto* rowButtons = new QHBoxLayout;
    rowButtons->setContentsMargins(0, 0, 0, 0);
    QToolButton* plus = squareButton(QStringLiteral("+"), tr("Add Item"));
    QToolButton* minus = squareButton(QStringLiteral("-"), tr("Delete Item"));
    connect(plus, &QToolButton::clicked, this, &VMaterialTemplateDialog::addItem);
    connect(minus, &QToolButton::clicked, this, &VMaterialTemplateDialog::deleteItem);
    rowButtons->addWidget(plus);
    rowButtons->addWidget(minus);
    rowButtons->addStretch();
    rowButtons->addWidget(new QLabel(tr("Drag and drop materials from the library to set the new material")));
    grid->addLayout(rowButtons, 1, 1);
    return panes;
}

// An open menu is a window of its own and would stay at its old place on the screen while the
// dialog moves away, so visible ones are closed.
void VMaterialTemplateDialog::moveEvent(QMoveEvent* event)
{
    for (QMenu* menu : {applyEntries, settingsEntries, addEntries})
        if (menu->isVisible())
            menu->close();
    QWidget::moveEvent(event);
}

// The rows take materials dragged from the library, so the library is refreshed each time the
// window appears. Without a context or a library this step is skipped.
void VMaterialTemplateDialog::showEvent(QShowEvent* event)
{
    if (VLibraryContext* library = context ? context->library() : nullptr)
        library->refreshMaterialLibrary();
    QWidget::showEvent(event);
}

QString VMaterialTemplateDialog::uniqueTemplateName() const
{
    const QStringList names = store() ? store()->templateNames() : QStringList();
    // With "Template 1" and "Template 3" present the count starts at 3, finds it taken and returns
    // "Template 4"; the gap at 2 is not filled. Without a manager the list is empty and the result
    // is "Template 1".
    for (qsizetype number = names.size() + 1;; ++number) {
        const QString name = tr("Template %1").arg(number);
        if (!names.contains(name))
            return name;
    }
}
