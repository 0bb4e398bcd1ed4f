#include "VAccordionButton.h"
#include "VAccordionWidget.h"
#include "VDecoratedTabWidget.h"
#include "VDockWidget.h"
#include "VDockWidgetHeader.h"
#include "VEqualSizeTabBar.h"
#include "VSplashWindow.h"
#include "VTextIconTabBar.h"
#include "VTextIconTabWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace
{

void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(DockWidget, SignalsFollowShowHideAndDockRequests)
{
    QMainWindow window;
    auto* dock = new VDockWidget("Project", &window);
    dock->setObjectName("VProjectWindow");
    dock->setGroupName("Scene");
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    QSignalSpy opened(dock, &VDockWidget::opened), closed(dock, &VDockWidget::closed),
        docking(dock, &VDockWidget::forceDocking);

    window.show();
    EXPECT_EQ(opened.count(), 1);
    dock->hide(); // e.g. restoreState hiding it: the toolbar button must follow
    EXPECT_EQ(closed.count(), 1);
    dock->show();
    EXPECT_EQ(opened.count(), 2);

    EXPECT_EQ(dock->widget(), dock->contentsWidget());
    EXPECT_EQ(dock->headerTitle(), "Project");
    auto* header = dock->findChild<VDockWidgetHeader*>();
    ASSERT_NE(header, nullptr);
    const QList<QLabel*> labels = header->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Scene");

    QTest::mouseDClick(header, Qt::LeftButton);
    EXPECT_EQ(docking.count(), 0); // docked: nothing to ask
    EXPECT_FALSE(dock->isFloating());
    dock->setFloating(true);
    QTest::mouseDClick(header, Qt::LeftButton);
    EXPECT_EQ(docking.count(), 1);
    EXPECT_TRUE(dock->isFloating());                       // where it docks is the main window's choice
    header->findChildren<QToolButton*>().first()->click(); // the header's dock button
    EXPECT_EQ(docking.count(), 2);

    const qsizetype closedBefore = closed.count();        // floating re-shows the dock: a pair of its own
    header->findChildren<QToolButton*>().last()->click(); // close
    EXPECT_FALSE(dock->isVisible());
    EXPECT_EQ(closed.count(), closedBefore + 1);
}

TEST(Accordion, OpenStateIsKeptUnderTheCallersKey)
{
    const QString key = "test.accordion.section";
    QSettings().remove(key);
    {
        VAccordionWidget section("Lens", key);
        EXPECT_TRUE(section.isOpen()); // open by default
        QSignalSpy visible(&section, &VAccordionWidget::widgetVisible);
        QTest::mouseClick(section.button(), Qt::LeftButton);
        EXPECT_FALSE(section.isOpen());
        ASSERT_EQ(visible.count(), 1);
        EXPECT_FALSE(visible.at(0).at(0).toBool());
        EXPECT_EQ(QSettings().value(key), QVariant(false));
    }
    // Rebuilt (or a second section sharing the key): the closed state comes back.
    VAccordionWidget rebuilt("Lens", key);
    auto* content = new QLabel("content");
    rebuilt.addWidget(content);
    rebuilt.show();
    EXPECT_FALSE(rebuilt.isOpen());
    EXPECT_FALSE(content->isVisible());
    bool visibleWhenTold = false; // receivers shrink or grow to the new size at once
    QObject::connect(&rebuilt, &VAccordionWidget::widgetVisible,
                     [&] { visibleWhenTold = content->isVisible(); });
    rebuilt.setOpen(true);
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(visibleWhenTold);

    rebuilt.setEnableWidget(false);
    EXPECT_FALSE(content->isEnabled());
    EXPECT_TRUE(rebuilt.button()->isEnabled());
}

TEST(Accordion, ButtonTellsALateConnectionTheStoredStateOnFirstShow)
{
    const QString key = "test.accordion.advanced";
    QSettings().setValue(key, false);
    QWidget page;
    auto* button = new VAccordionButton("Advanced", key, &page);
    auto* block = new QWidget(&page);
    QObject::connect(button, &VAccordionButton::widgetVisible, block, &QWidget::setVisible);
    QSignalSpy visible(button, &VAccordionButton::widgetVisible);
    page.show();
    EXPECT_EQ(visible.count(), 1);
    EXPECT_FALSE(block->isVisible());
    page.hide();
    page.show();
    EXPECT_EQ(visible.count(), 1); // only the first show
    button->click();
    EXPECT_TRUE(block->isVisible());
    EXPECT_EQ(QSettings().value(key), QVariant(true));
}

TEST(SplashWindow, SurvivesForeignCloseAndDeletesItselfOnCloseWindow)
{
    QPointer<VSplashWindow> splash = new VSplashWindow(QPoint(400, 300));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->geometry().center(), QPoint(400, 300));

    struct Case {
        float in, out;
    };
    for (const Case c : {Case{0.5f, 0.5f}, Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}, Case{std::nanf(""), 0.0f}}) {
        splash->setProgress(c.in);
        EXPECT_FLOAT_EQ(splash->progress(), c.out);
    }
    splash->setStatus("Loading scene");
    EXPECT_EQ(splash->status(), "Loading scene");

    EXPECT_FALSE(splash->close()); // what the window manager's close does
    deleteLaterNow();
    ASSERT_FALSE(splash.isNull());

    VAbstractProgressBar* bar = splash.data();
    bar->close_window();
    deleteLaterNow();
    EXPECT_TRUE(splash.isNull());
}

TEST(TabBars, TextIconStyleOnlyAnnouncesUserPicks)
{
    VTextIconTabWidget tabs;
    tabs.addTab(new QWidget, QIcon(), "Scene");
    tabs.addTab(new QWidget, QIcon(), "Cameras");
    QSignalSpy updated(&tabs, &VTextIconTabWidget::tabHeaderStyleUpdated);
    VTextIconTabBar* bar = tabs.textIconTabBar();
    EXPECT_EQ(bar->tabHeaderStyle(), VTextIconTabBar::IconAboveText);

    bar->setTabHeaderStyle(VTextIconTabBar::TextOnly); // restoring a stored style
    EXPECT_EQ(updated.count(), 0);
    bar->chooseTabHeaderStyle(VTextIconTabBar::TextOnly); // same style picked again
    EXPECT_EQ(updated.count(), 0);
    bar->chooseTabHeaderStyle(VTextIconTabBar::IconOnly);
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.at(0).at(0).toInt(), 0);

    // Style changes the tab's shape: text only is wider than icon only for a long name.
    const QSize iconOnly = bar->tabRect(1).size();
    bar->setTabHeaderStyle(VTextIconTabBar::TextOnly);
    tabs.show();
    EXPECT_GT(bar->tabRect(1).width(), iconOnly.width());
}

TEST(TabBars, TabIconsUseSelectedActiveAndNormalModes)
{
    auto solid = [](const QColor& colour) {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(solid(Qt::red), QIcon::Normal);
    icon.addPixmap(solid(Qt::green), QIcon::Selected);
    icon.addPixmap(solid(Qt::blue), QIcon::Active);
    VTextIconTabBar bar;
    bar.setTabHeaderStyle(VTextIconTabBar::IconOnly);
    for (int i = 0; i < 3; ++i)
        bar.addTab(icon, QString("Tab %1").arg(i));
    bar.setCurrentIndex(0);
    bar.resize(bar.sizeHint());
    bar.show();
    QTest::mouseMove(&bar, bar.tabRect(2).center()); // hover the last tab

    const QImage drawn = bar.grab().toImage();
    auto iconColour = [&](int tab) { return QColor(drawn.pixel(bar.tabRect(tab).center())); };
    EXPECT_EQ(iconColour(0), QColor(Qt::green));
    EXPECT_EQ(iconColour(1), QColor(Qt::red));
    EXPECT_EQ(iconColour(2), QColor(Qt::blue));
}

namespace
{

// Equal tabs spread over the whole tab widget: every tab within a pixel of the widget's width
// shared out, but never below what the widest text needs.
void expectTabsShareTheWidth(const VDecoratedTabWidget<VEqualSizeTabBar>& tabs)
{
    const VEqualSizeTabBar* bar = tabs.decoratedTabBar();
    const int shared = tabs.width() / bar->count();
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_NEAR(bar->tabRect(i).width(), std::max(shared, bar->minimumTabWidth()), 1) << "tab " << i;
        EXPECT_GE(bar->tabRect(i).width(), bar->minimumTabWidth()) << "tab " << i;
    }
}

} // namespace

TEST(TabBars, EqualSizeTabsShareTheWidth)
{
    VDecoratedTabWidget<VEqualSizeTabBar> tabs;
    VEqualSizeTabBar* bar = tabs.decoratedTabBar();
    tabs.addTab(new QLabel("one"), "Material");
    tabs.addTab(new QLabel("two"), "Texture");
    tabs.addTab(new QLabel("three"), "A much longer tab title");
    const int widest = bar->minimumTabWidth();
    EXPECT_EQ(bar->minimumWidth(), 3 * widest);

    tabs.resize(3 * widest + 300, 200);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QCoreApplication::processEvents();
    expectTabsShareTheWidth(tabs);
    EXPECT_NEAR(bar->tabRect(0).width(), widest + 100, 1);

    // What a layout may ask for does not follow the width the tabs are spread over.
    const QSize hint = tabs.sizeHint();
    tabs.resize(3 * widest + 600, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs.sizeHint(), hint);
    expectTabsShareTheWidth(tabs);

    bar->setTabText(0, "x");
    tabs.removeTab(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->minimumWidth(), 2 * bar->minimumTabWidth());
    expectTabsShareTheWidth(tabs);
}

// A dock holding equal tabs keeps its width while panels come and go in front of a last tab
// that stays (as a properties area swaps its panels): a width that fed back into the size
// hint widened the dock at every swap until the central view was gone.
TEST(TabBars, PanelSwapsLeaveTheDockWidthAlone)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel("view"));
    auto* dock = new QDockWidget("Project", &window);
    auto* tabs = new VDecoratedTabWidget<VEqualSizeTabBar>;
    auto* scene = new QLabel("scene");
    auto* properties = new QLabel("properties");
    auto* position = new QLabel("position");
    tabs->addTab(new QLabel("materials"), "Materials");
    tabs->insertTab(0, scene, "Scene");
    tabs->setMinimumWidth(300); // as the project window's pages: every panel set fits
    dock->setWidget(tabs);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int width = dock->width();
    const int viewWidth = window.centralWidget()->width();

    for (int swap = 0; swap < 10; ++swap) {
        SCOPED_TRACE(swap);
        if (swap % 2 == 0) {
            tabs->removeTab(tabs->indexOf(scene));
            tabs->insertTab(0, position, "Position");
            tabs->insertTab(0, properties, "Properties");
        } else {
            tabs->removeTab(tabs->indexOf(properties));
            tabs->removeTab(tabs->indexOf(position));
            tabs->insertTab(0, scene, "Scene");
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(dock->width(), width);
        EXPECT_EQ(window.centralWidget()->width(), viewWidth);
        expectTabsShareTheWidth(*tabs);
    }
}
