/*
 * Builds the main toolbar from a table of button looks and turns clicks and page-menu choices into
 * signals. The table, the array of click signals and the ButtonId enum share one order, and the id
 * ties them together. Clicks only emit signals; the opened and closed slots set the checked state
 * to match the real windows. A change of icon size or text style is applied to the toolbar and its
 * buttons, after which layoutButtons computes their fixed sizes again. User choices from the
 * context menu are also stored when there is a configuration.
 */
#include "VMainToolBar.h"

#include "VConfigurationContext.h"
#include "VMainToolButton.h"

#include <QContextMenuEvent>

namespace
{

// Picture names are given without folder and extension. The texts are merely marked for
// translation here; buildButtons translates them when it makes the buttons.
struct ToolButtonLook {
    const char* text;
    const char* normal;
    const char* active;
    const char* disabled;
    bool checkable;
};

// In button-id order.
constexpr ToolButtonLook kButtons[] = {
    {QT_TRANSLATE_NOOP("VMainToolBar", "Vistrel Cloud"), "myvistrel_inactive", "myvistrel_active",
     "myvistrel_disabled", true},
    {QT_TRANSLATE_NOOP("VMainToolBar", "Import"), "import_inactive", "import_active", "import_inactive",
     false},
    {QT_TRANSLATE_NOOP("VMainToolBar", "Library"), "library_inactive", "library_active", "library_inactive",
     true},
    {QT_TRANSLATE_NOOP("VMainToolBar", "Project"), "project_inactive", "project_active", "project_inactive",
     true},
    {QT_TRANSLATE_NOOP("VMainToolBar", "Animation"), "timeline_inactive", "timeline_active",
     "timeline_disabled", true},
    {QT_TRANSLATE_NOOP("VMainToolBar", "Render"), "render_inactive", "render_active", "render_disabled",
     true},
    {QT_TRANSLATE_NOOP("VMainToolBar", "Screenshot"), "screenshot_inactive", "screenshot_active",
     "screenshot_disabled", false},
};

// For example "import_active" becomes ":/ui/toolbar/import_active.png".
QPixmap toolbarPicture(const char* name)
{
    return QPixmap(QStringLiteral(":/ui/toolbar/%1.png").arg(QLatin1String(name)));
}

// Selected and Active share a picture, so a checked button looks like one under the mouse.
QIcon buttonIcon(const ToolButtonLook& look)
{
    QIcon icon;
    icon.addPixmap(toolbarPicture(look.normal), QIcon::Normal);
    icon.addPixmap(toolbarPicture(look.active), QIcon::Active);
    icon.addPixmap(toolbarPicture(look.active), QIcon::Selected);
    icon.addPixmap(toolbarPicture(look.disabled), QIcon::Disabled);
    return icon;
}

// The page number travels in the action's data and the menu slots read it back, so entries can be
// reordered or renamed without touching those slots.
void addPages(QMenu& menu, std::initializer_list<std::pair<const char*, int>> pages)
{
    for (const auto& [text, page] : pages)
        menu.addAction(VMainToolBar::tr(text))->setData(page);
}

} // namespace

VMainToolBar::VMainToolBar(VConfigurationContext* configurationContext) : configuration(configurationContext)
{
    setObjectName(QStringLiteral("MainToolBar"));
    setAutoFillBackground(false);
    addPages(libraryMenu, {{QT_TR_NOOP("Materials"), VLibraryWindow::Materials},
                           {QT_TR_NOOP("Colors"), VLibraryWindow::Colors},
                           {QT_TR_NOOP("Environments"), VLibraryWindow::Environments},
                           {QT_TR_NOOP("Backplates"), VLibraryWindow::Backplates},
                           {QT_TR_NOOP("Textures"), VLibraryWindow::Textures},
                           {QT_TR_NOOP("Favorites"), VLibraryWindow::Favorites}});
    addPages(projectMenu, {{QT_TR_NOOP("Scene"), VProjectWindow::Scene},
                           {QT_TR_NOOP("Material"), VProjectWindow::Material},
                           {QT_TR_NOOP("Environment"), VProjectWindow::Environment},
                           {QT_TR_NOOP("Camera"), VProjectWindow::Camera},
                           {QT_TR_NOOP("Settings"), VProjectWindow::Settings}});
    // Must come before the calls below: adjustLayout needs the spacers and the two style setters
    // need the buttons that are made here.
    buildButtons();
    adjustLayout(orientation());
    connect(this, &QToolBar::orientationChanged, this, &VMainToolBar::adjustLayout);
    connect(this, &QToolBar::topLevelChanged, this, &VMainToolBar::topLevel);
    const int size = configuration ? configuration->toolbarSize : 32;
    const bool showText = configuration ? configuration->toolbarShowText : true;
    setButtonIconSize(QSize(size, size));
    setAllowedAreas(Qt::AllToolBarAreas);
    setButtonStyle(showText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void VMainToolBar::buildButtons()
{
    // Several windows can be open at once, so several buttons must be able to stay checked
    // together. The group serves as a lookup from id to button.
    buttonGroup.setExclusive(false);
    // In button-id order, like kButtons. A new button needs an entry in the enum, in the table and
    // here, all at the same position.
    void (VMainToolBar::*clicked[])() = {&VMainToolBar::toggleLoftBay,  &VMainToolBar::import,
                                         &VMainToolBar::toggleLibrary,  &VMainToolBar::toggleProject,
                                         &VMainToolBar::toggleTimeline, &VMainToolBar::render,
                                         &VMainToolBar::screenshot};
    for (int id = 0; id < int(std::size(kButtons)); ++id) {
        QMenu* menu = id == LibraryButton ? &libraryMenu : id == ProjectButton ? &projectMenu : nullptr;
        auto* button = new VMainToolButton(tr(kButtons[id].text), buttonIcon(kButtons[id]), menu);
        buttonGroup.addButton(button, id);
        // A click on a checkable button flips its state at once; the opened and closed slots then
        // set it to what the window really did.
        button->setCheckable(kButtons[id].checkable);
        button->setChecked(false);
        connect(button, &QToolButton::clicked, this, clicked[id]);
    }
    connect(&libraryMenu, &QMenu::triggered, this, &VMainToolBar::libraryMenuTriggered);
    connect(&projectMenu, &QMenu::triggered, this, &VMainToolBar::projectMenuTriggered);
    layoutButtons();

    // Cloud button, spacer, Import to Render, spacer, screenshot button: the two spacers push the
    // outer buttons to the ends and keep the middle group together.
    addWidget(button(CloudButton));
    leadingSpacer = makeSpacer();
    addWidget(leadingSpacer);
    for (int id = ImportButton; id <= RenderButton; ++id)
        addWidget(button(id));
    trailingSpacer = makeSpacer();
    addWidget(trailingSpacer);
    addWidget(button(ScreenshotButton));
}

// The spacer bears the toolbar's object name, so a style rule for that name would reach it too;
// its own sheet takes precedence and keeps it transparent.
QWidget* VMainToolBar::makeSpacer()
{
    auto* spacer = new QWidget;
    spacer->setObjectName(QStringLiteral("MainToolBar"));
    spacer->setStyleSheet(QStringLiteral("QWidget#MainToolBar { background: transparent; }"));
    return spacer;
}

// The cast holds because buildButtons puts nothing but VMainToolButton objects in the group. An id
// outside the enum gives null, which the setters below do not test for.
VMainToolButton* VMainToolBar::button(int id) const
{
    return static_cast<VMainToolButton*>(buttonGroup.button(id));
}

// ---------------------------------------------------------------- states

void VMainToolBar::setChecked(int id, bool checked)
{
    button(id)->setChecked(checked);
}

// This and the slots below follow the windows. setChecked does not emit clicked, so following a
// window never sends its toggle signal again.
void VMainToolBar::libraryOpened()
{
    setChecked(LibraryButton, true);
}
void VMainToolBar::libraryClosed()
{
    setChecked(LibraryButton, false);
}
void VMainToolBar::projectOpened()
{
    setChecked(ProjectButton, true);
}
void VMainToolBar::projectClosed()
{
    setChecked(ProjectButton, false);
}
void VMainToolBar::timelineOpened()
{
    setChecked(AnimationButton, true);
}
void VMainToolBar::timelineClosed()
{
    setChecked(AnimationButton, false);
}
void VMainToolBar::loftBayOpened()
{
    setChecked(CloudButton, true);
}
void VMainToolBar::loftBayClosed()
{
    setChecked(CloudButton, false);
}
void VMainToolBar::renderOpened()
{
    setChecked(RenderButton, true);
}
void VMainToolBar::renderClosed()
{
    setChecked(RenderButton, false);
}

void VMainToolBar::setRenderEnabled(bool enabled)
{
    button(RenderButton)->setEnabled(enabled);
}
void VMainToolBar::setAnimationEnabled(bool enabled)
{
    button(AnimationButton)->setEnabled(enabled);
}
void VMainToolBar::setScreenshotEnabled(bool enabled)
{
    button(ScreenshotButton)->setEnabled(enabled);
}

void VMainToolBar::libraryMenuTriggered(QAction* action)
{
    emit showLibraryPage(VLibraryWindow::PAGETYPE(action->data().toInt()));
}

void VMainToolBar::projectMenuTriggered(QAction* action)
{
    emit showProjectPage(VProjectWindow::PAGETYPE(action->data().toInt()));
}

// ---------------------------------------------------------------- layout and sizes

void VMainToolBar::adjustLayout(Qt::Orientation orientation)
{
    // The spacers are null until buildButtons has made them.
    if (!leadingSpacer || !trailingSpacer)
        return;
    // The spacers stretch along the bar and keep at least 30 pixels in that direction, so they
    // have to change over when the bar turns from horizontal to vertical.
    for (QWidget* spacer : {leadingSpacer, trailingSpacer}) {
        if (orientation == Qt::Horizontal) {
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            spacer->setMinimumSize(30, 0);
        } else {
            spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            spacer->setMinimumSize(0, 30);
        }
    }
}

// The floating flag is not needed, because the spacers depend on the orientation alone.
void VMainToolBar::topLevel(bool)
{
    adjustLayout(orientation());
}

void VMainToolBar::setButtonIconSize(const QSize& size)
{
    setIconSize(size);
    // Each button gets the size itself, since layoutButtons reads it from the buttons.
    for (QAbstractButton* each : buttonGroup.buttons())
        each->setIconSize(size);
    layoutButtons();
}

void VMainToolBar::setButtonStyle(Qt::ToolButtonStyle style)
{
    // Set on the toolbar first, because layoutButtons decides by the toolbar's style which layout
    // to use.
    setToolButtonStyle(style);
    for (QAbstractButton* each : buttonGroup.buttons())
        static_cast<QToolButton*>(each)->setToolButtonStyle(style);
    layoutButtons();
}

void VMainToolBar::layoutButtons()
{
    const QList<QAbstractButton*> buttons = buttonGroup.buttons();
    if (toolButtonStyle() == Qt::ToolButtonIconOnly) {
        // Without text the size follows from the icon alone: a 32 pixel icon gives a button of 40
        // by 37.
        for (QAbstractButton* each : buttons)
            each->setFixedSize(each->iconSize().width() + 8, each->iconSize().height() + 5);
        return;
    }
    // The middle buttons share one size; the two end buttons keep their own width. The fixed
    // sizes are taken off first so the size hints say what the contents need.
    int width = 0;
    int height = 0;
    for (QAbstractButton* each : buttons) {
        each->setMinimumSize(0, 0);
        each->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // The largest hint of the middle buttons counts. If the widest needs 70 and the tallest 55,
    // the middle buttons become 72 wide and every button 58 high.
    for (int id = ImportButton; id <= RenderButton; ++id) {
        const QSize hint = button(id)->sizeHint();
        width = std::max(width, hint.width());
        height = std::max(height, hint.height());
    }
    for (int id = CloudButton; id <= ScreenshotButton; ++id) {
        VMainToolButton* each = button(id);
        if (height > 0)
            each->setFixedHeight(height + 3);
        const bool end = id == CloudButton || id == ScreenshotButton;
        // The hint of an end button is read before its width is fixed, so it still reflects the
        // button's own text and icon.
        each->setFixedWidth((end ? each->sizeHint().width() : width) + 2);
    }
}

// ---------------------------------------------------------------- context menu

void VMainToolBar::fillSizeMenu(QMenu& menu)
{
    const int size = iconSize().width();
    const struct {
        const char* text;
        int size;
    } sizes[] = {{QT_TR_NOOP("Small"), 16}, {QT_TR_NOOP("Medium"), 32}, {QT_TR_NOOP("Large"), 48}};
    for (const auto& entry : sizes) {
        QAction* action = menu.addAction(tr(entry.text));
        action->setCheckable(true);
        // The tick follows the stored size; without a configuration it follows the size now in
        // use.
        action->setChecked((configuration ? configuration->toolbarSize : size) == entry.size);
        // Copied into the lambda by value, since the loop's entry is gone by the time the action
        // fires.
        const int chosen = entry.size;
        connect(action, &QAction::triggered, this, [this, chosen] { chooseIconSize(chosen); });
    }
    const bool showsText = toolButtonStyle() != Qt::ToolButtonIconOnly;
    QAction* text = menu.addAction(showsText ? tr("Hide text") : tr("Show text"));
    text->setCheckable(true);
    text->setChecked(configuration ? configuration->toolbarShowText : showsText);
    connect(text, &QAction::triggered, this, &VMainToolBar::toggleText);
}

void VMainToolBar::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click on a button opened that button's page menu already.
    if (qobject_cast<VMainToolButton*>(childAt(event->pos()))) {
        event->accept();
        return;
    }
    // exec blocks until the menu closes, so the menu and its actions can live on the stack.
    QMenu menu;
    fillSizeMenu(menu);
    menu.exec(event->globalPos());
    event->accept();
}

void VMainToolBar::chooseIconSize(int size)
{
    setButtonIconSize(QSize(size, size));
    if (configuration)
        configuration->set(&VConfigurationContext::toolbarSize, size);
}

void VMainToolBar::toggleText()
{
    // Read before the style changes, since it decides both the new style and the value that is
    // stored.
    const bool showsText = toolButtonStyle() != Qt::ToolButtonIconOnly;
    setButtonStyle(showsText ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    if (configuration)
        configuration->set(&VConfigurationContext::toolbarShowText, !showsText);
}
