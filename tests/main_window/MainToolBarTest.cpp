// The main toolbar: button sizes in both styles, the page menus opened by holding or by a
// right click, the size menu and what it stores, and the buttons following their windows.
#include "VConfigurationContext.h"
#include "VMainToolBar.h"
#include "VMainToolButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Puts the toolbar into a main window that is really shown, so that layout, global positions and
// popups work as in the program. Events are sent straight to the widgets, and menus are caught by
// a timer that runs inside their own event loop.
class MainToolBar : public ::testing::Test
{
  protected:
    MainToolBar()
    {
        window.addToolBar(Qt::BottomToolBarArea, toolbar);
        // The bar lies at the bottom of the window, which leaves screen space above it for a menu
        // that opens upwards.
        window.setGeometry(100, 300, 700, 200);
        window.show();
    }
    // sendEvent delivers before it returns. When the press opens a modal menu, the call comes back
    // after that menu has closed, so whenMenuOpens has to be called first.
    static void press(QWidget* widget, Qt::MouseButton button)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // The button is named as the cause but is missing from the buttons still held, as in a real
    // release.
    static void release(QWidget* widget, Qt::MouseButton button)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                          button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Watches for the next modal menu from inside its event loop: records it and its place,
    // then closes it.
    struct OpenMenu {
        // Still set after the menu has closed; the tests compare it with the toolbar's own menus
        // or with null. It stays null when no menu opened.
        QMenu* menu = nullptr;
        // Copied while the menu is open, since its place matters only then.
        QRect geometry;
        QTimer watch;
    };
    // Call this before the step that opens the menu: a modal menu blocks the test, and the timer
    // is what still runs. With interval 0 it fires on each pass of the event loop until a popup is
    // active. The timer belongs to seen, so the connection ends together with the object that the
    // lambda refers to.
    static void whenMenuOpens(OpenMenu& seen)
    {
        QObject::connect(&seen.watch, &QTimer::timeout, [&seen] {
            seen.menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (seen.menu) {
                // Stopped before the menu is closed, so that no later tick overwrites the record.
                seen.watch.stop();
                seen.geometry = seen.menu->geometry();
                seen.menu->close();
            }
        });
        seen.watch.start(0);
    }

    // Declared before the window and therefore destroyed after it: the toolbar, which holds a
    // pointer to the configuration, goes first.
    VConfigurationContext configuration{5, QString()};
    QMainWindow window;
    // Created without a parent; addToolBar in the constructor hands it to the window, which
    // deletes it.
    VMainToolBar* toolbar = new VMainToolBar(&configuration);
};

TEST_F(MainToolBar, IconsOnlyMakeEveryButtonTheIconSizePlusItsMargins)
{
    toolbar->setButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setButtonIconSize(QSize(48, 48));
    // The margins add 8 to the width and 5 to the height: 48 gives 56 x 53, and 16 below gives 24
    // x 21. The loop relies on the button ids being consecutive.
    for (int id = VMainToolBar::CloudButton; id <= VMainToolBar::ScreenshotButton; ++id)
        EXPECT_EQ(toolbar->button(id)->size(), QSize(56, 53)) << id;
    toolbar->setButtonIconSize(QSize(16, 16));
    EXPECT_EQ(toolbar->button(VMainToolBar::RenderButton)->size(), QSize(24, 21));
}

TEST_F(MainToolBar, WithTextTheMiddleButtonsShareTheWidestWidthAndTheEndsKeepTheirOwn)
{
    toolbar->setButtonIconSize(QSize(32, 32));
    toolbar->setButtonStyle(Qt::ToolButtonTextUnderIcon);
    int widest = 0;
    int tallest = 0;
    // Measured after the style and the icon size are set, because the size hint depends on both.
    for (int id = VMainToolBar::ImportButton; id <= VMainToolBar::RenderButton; ++id) {
        widest = std::max(widest, toolbar->button(id)->sizeHint().width());
        tallest = std::max(tallest, toolbar->button(id)->sizeHint().height());
    }
    // With a widest hint of 70 and a tallest of 50, every middle button would be 72 x 53.
    for (int id = VMainToolBar::ImportButton; id <= VMainToolBar::RenderButton; ++id)
        EXPECT_EQ(toolbar->button(id)->size(), QSize(widest + 2, tallest + 3)) << id;
    // The two end buttons share the height of the middle ones but take the width from their own
    // hint.
    for (int id : {int(VMainToolBar::CloudButton), int(VMainToolBar::ScreenshotButton)}) {
        VMainToolButton* end = toolbar->button(id);
        EXPECT_EQ(end->width(), end->sizeHint().width() + 2) << id;
        EXPECT_EQ(end->height(), tallest + 3) << id;
    }
    // "Vistrel Cloud" is wider than any middle text, so the end button is not squeezed.
    EXPECT_GT(toolbar->button(VMainToolBar::CloudButton)->width(), widest + 2);
    // Text under the icon makes the buttons taller than the icon-only form.
    EXPECT_GT(tallest + 3, 32 + 5);
}

TEST_F(MainToolBar, HoldingTheLeftButtonOpensThePageMenuAboveTheButton)
{
    VMainToolButton* library = toolbar->button(VMainToolBar::LibraryButton);
    QSignalSpy toggled(toolbar, &VMainToolBar::toggleLibrary);
    press(library, Qt::LeftButton);
    QTimer* hold = library->holdTimerForTest();
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->isActive());
    EXPECT_EQ(hold->interval(), 250);

    OpenMenu seen;
    whenMenuOpens(seen);
    // Emits the time-out by name instead of waiting 250 ms. The call returns after the menu has
    // opened and the watch has closed it.
    QMetaObject::invokeMethod(hold, "timeout");
    ASSERT_EQ(seen.menu, toolbar->libraryPageMenu());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a menu at y 100 with
    // height 50 has bottom 149 and touches a button that starts at 150.
    EXPECT_EQ(seen.geometry.bottom() + 1, library->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(seen.geometry.left(), library->mapToGlobal(QPoint(0, 0)).x());
    // The release that ends a hold must not count as a click, so nothing toggles and the button
    // stays unchecked.
    release(library, Qt::LeftButton);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_FALSE(library->isChecked());
}

// On a busy machine the hold's time-out can come due before the program has taken a click's
// release, which is then already waiting: the click toggles and no menu opens.
TEST_F(MainToolBar, AClickWhoseReleaseWaitsBehindTheHoldTimeOutIsAClick)
{
    VMainToolButton* project = toolbar->button(VMainToolBar::ProjectButton);
    QSignalSpy toggled(toolbar, &VMainToolBar::toggleProject);
    press(project, Qt::LeftButton);
    // Posted, not sent: the release stays in the queue while the time-out is handled. The event is
    // made with new because the queue takes ownership and deletes it.
    QCoreApplication::postEvent(project, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5),
                                                         project->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
    OpenMenu seen;
    whenMenuOpens(seen);
    QMetaObject::invokeMethod(project->holdTimerForTest(), "timeout");
    EXPECT_EQ(seen.menu, nullptr);
    // The test processes no events itself, so the release must have been taken from the queue
    // during the time-out call.
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(MainToolBar, AShortClickTogglesAndARightClickOpensTheMenuWithoutToggling)
{
    VMainToolButton* library = toolbar->button(VMainToolBar::LibraryButton);
    QSignalSpy libraryToggled(toolbar, &VMainToolBar::toggleLibrary);
    press(library, Qt::LeftButton);
    release(library, Qt::LeftButton);
    EXPECT_EQ(libraryToggled.count(), 1);
    // A timer left running after the release would open the menu on top of a finished click.
    EXPECT_FALSE(library->holdTimerForTest()->isActive());

    VMainToolButton* project = toolbar->button(VMainToolBar::ProjectButton);
    QSignalSpy projectToggled(toolbar, &VMainToolBar::toggleProject);
    OpenMenu seen;
    whenMenuOpens(seen);
    // A right press opens the menu at once, with no hold; the menu has been recorded and closed
    // when this line returns.
    press(project, Qt::RightButton);
    EXPECT_EQ(seen.menu, toolbar->projectPageMenu());
    release(project, Qt::RightButton);
    EXPECT_EQ(projectToggled.count(), 0);
    EXPECT_FALSE(project->isChecked());
}

TEST_F(MainToolBar, PageMenusEmitTheirPageAndButtonsFollowTheirWindows)
{
    QList<int> pages;
    QObject::connect(toolbar, &VMainToolBar::showLibraryPage,
                     [&](VLibraryWindow::PAGETYPE p) { pages << p; });
    // Project pages are recorded with 10 added, so that one list can show both the page and the
    // signal it came from.
    QObject::connect(toolbar, &VMainToolBar::showProjectPage,
                     [&](VProjectWindow::PAGETYPE p) { pages << 10 + p; });
    toolbar->libraryPageMenu()->actions().at(1)->trigger();
    toolbar->projectPageMenu()->actions().at(4)->trigger();
    EXPECT_EQ(pages, (QList<int>{VLibraryWindow::Colors, 10 + VProjectWindow::Settings}));

    // Pairs each window's opened and closed slots with the button that shows its state; the
    // loftBay pair drives the Cloud button.
    const struct {
        void (VMainToolBar::*opened)();
        void (VMainToolBar::*closed)();
        int id;
    } cases[] = {
        {&VMainToolBar::loftBayOpened, &VMainToolBar::loftBayClosed, VMainToolBar::CloudButton},
        {&VMainToolBar::libraryOpened, &VMainToolBar::libraryClosed, VMainToolBar::LibraryButton},
        {&VMainToolBar::projectOpened, &VMainToolBar::projectClosed, VMainToolBar::ProjectButton},
        {&VMainToolBar::timelineOpened, &VMainToolBar::timelineClosed, VMainToolBar::AnimationButton},
        {&VMainToolBar::renderOpened, &VMainToolBar::renderClosed, VMainToolBar::RenderButton}};
    // The slots are called on a local reference: GCC 12's vptr sanitizer checks the fixture at a
    // wrong address when a member pointer is called through one of the fixture's members.
    VMainToolBar& bar = *toolbar;
    for (const auto& each : cases) {
        (bar.*each.opened)();
        EXPECT_TRUE(toolbar->button(each.id)->isChecked()) << each.id;
        (bar.*each.closed)();
        EXPECT_FALSE(toolbar->button(each.id)->isChecked()) << each.id;
    }
    toolbar->setRenderEnabled(false);
    toolbar->setAnimationEnabled(false);
    toolbar->setScreenshotEnabled(false);
    // Checks the picture as well as the state: a disabled button has to draw its disabled icon.
    EXPECT_EQ(toolbar->button(VMainToolBar::RenderButton)->pictureMode(), QIcon::Disabled);
    EXPECT_FALSE(toolbar->button(VMainToolBar::AnimationButton)->isEnabled());
    EXPECT_FALSE(toolbar->button(VMainToolBar::ScreenshotButton)->isEnabled());
    EXPECT_TRUE(toolbar->button(VMainToolBar::ImportButton)->isEnabled());
}

TEST_F(MainToolBar, TheSizeMenuShowsTheStateAndStoresTheChoice)
{
    QMenu menu;
    toolbar->fillSizeMenu(menu);
    QStringList texts;
    QList<bool> checks;
    for (QAction* action : menu.actions()) {
        texts << action->text();
        checks << action->isChecked();
    }
    EXPECT_EQ(texts, (QStringList{"Small", "Medium", "Large", "Hide text"}));
    // Medium is the starting size. The last entry is ticked while the texts are shown, although
    // its label names what a click would do, which is to hide them.
    EXPECT_EQ(checks, (QList<bool>{false, true, false, true}));

    menu.actions().at(2)->trigger(); // Large
    EXPECT_EQ(configuration.toolbarSize, 48);
    EXPECT_EQ(toolbar->button(VMainToolBar::ImportButton)->iconSize(), QSize(48, 48));
    menu.actions().at(3)->trigger(); // Hide text
    EXPECT_FALSE(configuration.toolbarShowText);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(toolbar->button(VMainToolBar::ImportButton)->size(), QSize(56, 53));

    // Filled anew, because the entries take their text and ticks from the state at the time of
    // filling.
    QMenu again;
    toolbar->fillSizeMenu(again);
    EXPECT_EQ(again.actions().at(3)->text(), QStringLiteral("Show text"));
    EXPECT_FALSE(again.actions().at(3)->isChecked());
    EXPECT_TRUE(again.actions().at(2)->isChecked());
    again.actions().at(3)->trigger();
    EXPECT_TRUE(configuration.toolbarShowText);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(MainToolBar, ARightClickOnEmptySpaceOpensTheSizeMenuButNotOnAButton)
{
    // The texts of the menu the event opens (read while it is open: it lives only as long).
    auto contextMenuAt = [this](const QPoint& at) {
        QStringList texts;
        // Set before the event is sent: an accepted event runs the menu's own loop inside
        // sendEvent, and the timer fires there to read and close the menu.
        QTimer::singleShot(0, [&texts] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    texts << action->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, toolbar->mapToGlobal(at));
        QApplication::sendEvent(toolbar, &event);
        // The timer must fire before the lambda returns, because its callback holds a reference to
        // the local texts.
        QCoreApplication::processEvents(); // the timer of a refused event fires here
        return texts;
    };
    // A child's geometry is in the toolbar's coordinates, the same as the position the event
    // carries.
    const QPoint space = toolbar->leadingSpacerWidget()->geometry().center();
    EXPECT_EQ(contextMenuAt(space), (QStringList{"Small", "Medium", "Large", "Hide text"}));
    const QPoint onButton = toolbar->button(VMainToolBar::ImportButton)->geometry().center();
    EXPECT_TRUE(contextMenuAt(onButton).isEmpty());
}

TEST_F(MainToolBar, TheStoredSizeAndStyleApplyAtConstruction)
{
    // Set before the second toolbar is built; the fixture's own one was already constructed with
    // the starting values.
    configuration.toolbarSize = 16;
    configuration.toolbarShowText = false;
    VMainToolBar small(&configuration);
    EXPECT_EQ(small.iconSize(), QSize(16, 16));
    EXPECT_EQ(small.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(small.button(VMainToolBar::ScreenshotButton)->size(), QSize(24, 21));
    EXPECT_EQ(small.objectName(), QStringLiteral("MainToolBar"));
    EXPECT_EQ(small.button(VMainToolBar::CloudButton)->objectName(), QStringLiteral("MainToolBarButton"));
    EXPECT_EQ(small.button(VMainToolBar::CloudButton)->text(), QStringLiteral("Vistrel Cloud"));
    EXPECT_TRUE(small.button(VMainToolBar::CloudButton)->isCheckable());
    EXPECT_FALSE(small.button(VMainToolBar::ImportButton)->isCheckable());
}

TEST_F(MainToolBar, ASideAreaTurnsTheSpacersUpright)
{
    EXPECT_EQ(toolbar->leadingSpacerWidget()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Adding a toolbar that the window already has moves it to the new area, and that changes its
    // orientation.
    window.addToolBar(Qt::LeftToolBarArea, toolbar);
    EXPECT_EQ(toolbar->orientation(), Qt::Vertical);
    // The expanding direction has to change with the orientation, or the spacers would no longer
    // take up the free length of the bar.
    for (QWidget* spacer : {toolbar->leadingSpacerWidget(), toolbar->trailingSpacerWidget()}) {
        EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(spacer->minimumHeight(), 30);
    }
}

TEST(MainToolButton, PicturesFollowTheStateAndTheIndicatorItsIconWidth)
{
    // The widths lie on both sides of each step: 16 belongs to the small position, 17 and 32 to
    // the middle one, 33 to the large one.
    EXPECT_EQ(VMainToolButton::indicatorPosition(16), QPoint(16, 3));
    EXPECT_EQ(VMainToolButton::indicatorPosition(17), QPoint(10, 4));
    EXPECT_EQ(VMainToolButton::indicatorPosition(32), QPoint(10, 4));
    EXPECT_EQ(VMainToolButton::indicatorPosition(33), QPoint(6, 4));
    VMainToolButton button(QStringLiteral("x"), QIcon(), nullptr);
    // Needed first, since Qt ignores setChecked on a button that is not checkable.
    button.setCheckable(true);
    EXPECT_EQ(button.pictureMode(), QIcon::Normal);
    button.setChecked(true);
    EXPECT_EQ(button.pictureMode(), QIcon::Selected);
    // The button is still checked here, so this shows that the disabled picture goes before the
    // selected one.
    button.setEnabled(false);
    EXPECT_EQ(button.pictureMode(), QIcon::Disabled);
}

} // namespace
