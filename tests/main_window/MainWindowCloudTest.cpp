// The cloud-sharing reports about the object fetched for a dragged link, over the real window
// with a shared object of the test's own.
#include "MainWindowTestSupport.h"
#include "VCloudWiring.h"

#include "VCloudEvents.h"
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VMainToolBar.h"
#include "VMainToolButton.h"
#include "VMainWindowDrops.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QImage>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <thread>

namespace
{

// Test double for the plug-in's shared object. The getters return public fields that a test sets
// beforehand, and the other overrides record what the window's code asked for, so one object both
// steers the cloud drag and shows how it was treated.
class FakeSharedObject : public TvkLoftBay::SharedObject
{
  public:
    int state() const override { return stateValue; }
    void abort() override { ++aborts; }
    QUrl url() const override { return link; }
    QString thumbnailPath() const override { return thumbnail; }
    bool downloadThumbnail(int size) override
    {
        // Recorded before the answer is given, so a refused request still appears in the list.
        thumbnailRequests << size;
        return thumbnailGranted;
    }
    void setStateCallback(StateCallback callback, void* context) override
    {
        // Only this setter keeps its context. The other two drop theirs, so a test can check the
        // context for the state callback alone.
        stateCallback = callback;
        callbackContext = context;
    }
    void setProgressCallback(ProgressCallback callback, void*) override { progressCallback = callback; }
    void setThumbStateCallback(StateCallback callback, void*) override { thumbCallback = callback; }

    // Returned by state(). The posted events carry a state of their own, so a test that wants both
    // to agree has to set this field and pass the same number.
    int stateValue = 0;
    int aborts = 0;
    QUrl link;
    QString thumbnail;
    bool thumbnailGranted = true;
    QList<int> thumbnailRequests;
    StateCallback stateCallback = nullptr;
    StateCallback thumbCallback = nullptr;
    ProgressCallback progressCallback = nullptr;
    void* callbackContext = nullptr;
};

} // namespace

class MainWindowCloudTest : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to run first, and start() has to create the window before its drop
        // handling can be given the link. The object and the drop handling share one URL because
        // an announced object is followed only when its URL is the dragged one.
        MainWindowTest::SetUp();
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"))));
        object.link = QUrl(QStringLiteral("loftbay://objects/42"));
        window->drops()->setCloudUrl(object.link);
    }

    // Delivers just the events already posted to the window, at once and without running an event
    // loop, so the tests need no waiting.
    void deliver() { QCoreApplication::sendPostedEvents(window.get()); }

    // Announces the object through the callback the plug-in is given.
    void announce()
    {
        postSharedObjectNew(&object, static_cast<QObject*>(window.get()));
        deliver();
    }

    // The drag feedback is drawn as the window's cursor, so the tests read sizes and pixels from
    // its pixmap. Without a pixmap the image is null.
    QImage cursorImage() const { return window->cursor().pixmap().toImage(); }

    // A fixture member, so it lives through the test body and TearDown(): the drop handling holds
    // its plain address, as cloudObject() shows.
    FakeSharedObject object;
};

TEST_F(MainWindowCloudTest, TheAnnouncedObjectOfTheDraggedLinkIsFollowed)
{
    FakeSharedObject other;
    other.link = QUrl(QStringLiteral("loftbay://objects/7"));
    // This object's URL ends in 7 while the dragged link ends in 42, so it must be passed over
    // without even having a callback set on it.
    postSharedObjectNew(&other, static_cast<QObject*>(window.get()));
    deliver();
    EXPECT_EQ(window->drops()->cloudObject(), nullptr);
    EXPECT_EQ(other.stateCallback, nullptr);

    announce();
    EXPECT_EQ(window->drops()->cloudObject(), &object);
    EXPECT_EQ(object.stateCallback, &postSharedObjectState);
    EXPECT_EQ(object.progressCallback, &postSharedObjectProgress);
    EXPECT_EQ(object.thumbCallback, &postSharedObjectThumbState);
    // The context is a void pointer, so it has to be cast back to the very type it came from. The
    // check therefore pins down the address of the window as a QObject.
    EXPECT_EQ(object.callbackContext, static_cast<void*>(static_cast<QObject*>(window.get())));
    // Following the object already puts a picture on the cursor, before any progress has been
    // reported.
    EXPECT_EQ(cursorImage().size(), QSize(64, 64));

    // Nothing is posted without a window.
    postSharedObjectState(&object, 3, nullptr);
    deliver();
    EXPECT_EQ(window->drops()->cloudObject(), &object);
}

TEST_F(MainWindowCloudTest, ProgressShowsAPieOfTheShareReceived)
{
    // Sent directly instead of posted, so the return value tells whether the window took the
    // event. A local event is allowed here because sendEvent() does not take ownership, as
    // postEvent() would.
    SharedObjectProgressEvent early(&object, 50, 100);
    EXPECT_FALSE(QCoreApplication::sendEvent(window.get(), &early)); // no current object yet

    announce();
    postSharedObjectProgress(&object, 50, 100, static_cast<QObject*>(window.get()));
    deliver();
    const QImage half = cursorImage();
    ASSERT_EQ(half.size(), QSize(64, 64));
    // From twelve o'clock counter-clockwise: the left half is blue, the right half empty; the
    // centre is the white disc.
    EXPECT_EQ(QColor(half.pixel(4, 32)).rgb(), QColor(0, 102, 188).rgb());
    // The samples lie on the middle row and column of the 64 pixel picture. The x values 4 and 59
    // are 28 and 27 pixels from the centre at 32, out in the ring, while y 14 is only 18 above it,
    // inside the disc. An empty part is transparent, hence the test of alpha.
    EXPECT_EQ(qAlpha(half.pixel(59, 32)), 0);
    EXPECT_EQ(QColor(half.pixel(32, 14)).rgb(), QColor(Qt::white).rgb());

    // An unknown total neither divides by zero nor shows a share.
    SharedObjectProgressEvent unknown(&object, 50, 0);
    EXPECT_TRUE(QCoreApplication::sendEvent(window.get(), &unknown));
    // The same pixel was blue at 50 of 100, so the earlier share has been wiped rather than left
    // standing.
    EXPECT_EQ(qAlpha(cursorImage().pixel(4, 32)), 0);
}

TEST_F(MainWindowCloudTest, TheThumbnailIsAskedForAndShownOnceThere)
{
    announce();
    // Set before the state event is delivered, because the window asks for the thumbnail while
    // handling that event.
    object.thumbnailGranted = false;
    postSharedObjectState(&object, 1, static_cast<QObject*>(window.get()));
    deliver();
    EXPECT_EQ(object.thumbnailRequests, QList<int>{1});
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Could not download medium thumbnail!")))
        << logTexts().join(" | ").toStdString();

    QImage thumbnail(32, 16, QImage::Format_RGB32);
    thumbnail.fill(Qt::magenta);
    // The picture has to be on disk before the thumbnail event arrives, since the window loads it
    // from this path.
    object.thumbnail = scratch.filePath(QStringLiteral("thumb.png"));
    ASSERT_TRUE(thumbnail.save(object.thumbnail));
    object.stateValue = 2;
    postSharedObjectThumbState(&object, 2, static_cast<QObject*>(window.get()));
    deliver();
    // The 32 by 16 picture is enlarged four times, which keeps its proportions of two to one.
    EXPECT_EQ(window->cursor().pixmap().size(), QSize(128, 64));

    // This event names the link instead of the object. Nothing creates the file, so only the
    // remembered path is checked.
    SharedObjectImportedEvent imported(object.link, QStringLiteral("/downloads/chair.bip"));
    QCoreApplication::sendEvent(window.get(), &imported);
    EXPECT_EQ(window->drops()->cloudFile(), QStringLiteral("/downloads/chair.bip"));
}

TEST_F(MainWindowCloudTest, AFinalStateEndsTheCloudDrag)
{
    announce();
    object.stateValue = 3;
    postSharedObjectState(&object, 3, static_cast<QObject*>(window.get()));
    deliver();
    // State 3 ends everything the drag had set up: the followed object, the link and the cursor
    // picture, with exactly one abort() on the object.
    EXPECT_EQ(window->drops()->cloudObject(), nullptr);
    EXPECT_TRUE(window->drops()->cloudUrl().isEmpty());
    EXPECT_EQ(object.aborts, 1);
    EXPECT_TRUE(window->cursor().pixmap().isNull());
}

namespace
{

// The dock a cloud plug-in makes, with the signals the window listens to.
class FakeCloudDock : public QDockWidget
{
    Q_OBJECT

  public:
    explicit FakeCloudDock(QWidget* parent) : QDockWidget(QStringLiteral("Vistrel Cloud"), parent) {}

  signals:
    void opened();
    void closed();
    void forceDocking();
};

// The login state is a plain switch and object requests are dropped. The callback for showing the
// window is kept together with its context, so that a test can call it the way the plug-in would.
class FakeObjectManager : public TvkLoftBay::ObjectManager
{
  public:
    QString linkScheme() const override { return QStringLiteral("loftbay"); }
    void requestObject(const QUrl&, const QString&) override {}
    bool isLoggedIn() const override { return loggedIn; }
    void setShowWindowCallback(ShowWindowCallback callback, void* context) override
    {
        showWindow = callback;
        showContext = context;
    }

    bool loggedIn = true;
    ShowWindowCallback showWindow = nullptr;
    void* showContext = nullptr;
};

// The offline plug-in's settings and service, with a dock, a login dialog and an object
// manager of the test's own.
class FakeCloudPlugin : public VCloudPlugin
{
  public:
    explicit FakeCloudPlugin(VCloudPlugin* offline) : offline(offline) {}
    VCloudSettings* settings() override { return offline->settings(); }
    VLoftBayService* service() override { return offline->service(); }
    TvkLoftBay::ObjectManager* objectManager() override { return &manager; }
    QDockWidget* dockWidget(QWidget* parent) override
    {
        dock = new FakeCloudDock(parent);
        return dock;
    }
    QDialog* loginDialog() override
    {
        // Made without a parent, so whoever asked for the dialog has to delete it.
        auto* dialog = new QDialog;
        // Copied into the lambda, so changing loginAnswer later affects only dialogs made after
        // that. The zero timer waits for an event loop, and with the dialog as its context it
        // lapses if the dialog is deleted first.
        const int answer = loginAnswer;
        // The user answers once the dialog is up.
        QTimer::singleShot(0, dialog, [dialog, answer] { dialog->done(answer); });
        login = dialog;
        ++loginsShown;
        return dialog;
    }

    // Not owned. settings() and service() forward to it, so it must outlive this object.
    VCloudPlugin* offline;
    FakeObjectManager manager;
    // Guarded pointers, because neither widget belongs to the plug-in: the dock goes with its
    // parent and the dialog with its caller. Each turns null by itself on deletion.
    QPointer<FakeCloudDock> dock;
    QPointer<QDialog> login;
    int loginAnswer = QDialog::Accepted;
    int loginsShown = 0;
};

} // namespace

class CloudDockTest : public MainWindowTest
{
  protected:
    void startWithPlugin()
    {
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"))),
              [this](VConfigurationContext&) {
                  // Wraps the plug-in the context has at this moment, so it must be read before
                  // setCloudPlugin() replaces it. The context gets a plain pointer and the fixture
                  // keeps ownership.
                  plugin = std::make_unique<FakeCloudPlugin>(context->cloudPlugin());
                  context->setCloudPlugin(plugin.get());
              });
        ASSERT_TRUE(window);
        ASSERT_NE(cloudDock(), nullptr);
        cloudEntry = entryOfWindowMenu(QStringLiteral("Vistrel Cloud..."));
        ASSERT_NE(cloudEntry, nullptr);
    }
    // Matches on the visible texts, so renaming the menu or an entry makes this return null.
    QAction* entryOfWindowMenu(const QString& text) const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("Window"))
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == text)
                        return action;
        return nullptr;
    }
    void TearDown() override
    {
        // The context was given a plain pointer to the plug-in, so the plug-in is released only
        // after the base class has torn down.
        MainWindowTest::TearDown();
        plugin.reset();
    }

    std::unique_ptr<FakeCloudPlugin> plugin;
    QAction* cloudEntry = nullptr;
};

TEST_F(CloudDockTest, TheEntryShowsThePluginsDockAtTheTopOnceAndHidesItAgain)
{
    startWithPlugin();
    QDockWidget* dock = cloudDock();
    EXPECT_EQ(dock, plugin->dock.data());
    EXPECT_EQ(dock->parentWidget(), window.get());
    EXPECT_FALSE(dock->isVisible());

    cloudEntry->trigger();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::TopDockWidgetArea);
    // The manager reports a logged-in user, so the dock opens without the dialog.
    EXPECT_EQ(plugin->loginsShown, 0);
    cloudEntry->trigger();
    EXPECT_FALSE(dock->isVisible());
    // Moved elsewhere, it is shown again where it was left.
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    // The toolbar's signal ends in the same toggling as the menu entry.
    emit window->mainToolBar()->toggleLoftBay();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);

    // Its own signals reach the toolbar button and the docking slot (home: the bottom).
    VMainToolButton* button = window->mainToolBar()->button(VMainToolBar::CloudButton);
    emit plugin->dock->opened();
    EXPECT_TRUE(button->isChecked());
    emit plugin->dock->closed();
    EXPECT_FALSE(button->isChecked());
    // Floated first, so that forceDocking() has something to undo. The dock then lands at the
    // bottom, not on the left where it last was.
    dock->setFloating(true);
    emit plugin->dock->forceDocking();
    EXPECT_FALSE(dock->isFloating());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);

    // Docking switched off floats it with the others; "Dock Windows" follows the switch.
    QAction* dockWindows = entryOfWindowMenu(QStringLiteral("Dock Windows"));
    window->enableDocking(false);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->allowedAreas(), Qt::NoDockWidgetArea);
    EXPECT_FALSE(dockWindows->isEnabled());
    window->enableDocking(true);
    EXPECT_EQ(dock->allowedAreas(), Qt::AllDockWidgetAreas);
    EXPECT_TRUE(dockWindows->isEnabled());
}

TEST_F(CloudDockTest, NobodyLoggedInAsksForALoginAndARefusalKeepsTheDockAway)
{
    startWithPlugin();
    QDockWidget* dock = cloudDock();
    // Changed after the start, which shows that the login is looked up on each click and not
    // remembered from start-up.
    plugin->manager.loggedIn = false;
    plugin->loginAnswer = QDialog::Rejected;
    cloudEntry->trigger();
    EXPECT_EQ(plugin->loginsShown, 1);
    EXPECT_TRUE(plugin->login.isNull()); // deleted once answered
    EXPECT_FALSE(dock->isVisible());
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log.constFirst().contains(QStringLiteral("Vistrel Cloud")));
    EXPECT_TRUE(
        prompts.log.constFirst().contains(QStringLiteral("Login or register to access Vistrel Cloud.")));

    plugin->loginAnswer = QDialog::Accepted;
    // The manager still reports nobody logged in, so it is the accepted dialog alone that lets the
    // dock appear. No further prompt is added.
    cloudEntry->trigger();
    EXPECT_EQ(plugin->loginsShown, 2);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(prompts.log.size(), 1);
}

TEST_F(CloudDockTest, ThePluginAsksForItsWindowFromItsOwnThread)
{
    startWithPlugin();
    QDockWidget* dock = cloudDock();
    ASSERT_NE(plugin->manager.showWindow, nullptr);
    // Not a real window: the callback may only compare this address with null.
    int someWindow = 0;
    // Without a window nothing is asked; with one the dock shows once the request arrives.
    std::thread([this, &someWindow] {
        plugin->manager.showWindow(nullptr, plugin->manager.showContext);
        plugin->manager.showWindow(&someWindow, plugin->manager.showContext);
    }).join();
    // After join() both calls have returned, yet the dock is still hidden. Widgets may be touched
    // only in the GUI thread, so the request waits as an event posted to the window.
    EXPECT_FALSE(dock->isVisible());
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_TRUE(dock->isVisible());
}

TEST_F(MainWindowTest, WithoutACloudDockTheCloudEntryChangesNothing)
{
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"))));
    ASSERT_EQ(cloudDock(), nullptr);
    // Counted before and after, so a dock created by either call would be noticed.
    const int docks = window->findChildren<QDockWidget*>().size();
    wiring<VCloudWiring>()->toggleLoftBay();
    window->showLoftBay();
    EXPECT_EQ(window->findChildren<QDockWidget*>().size(), docks);
    EXPECT_TRUE(prompts.log.isEmpty());
}

#include "MainWindowCloudTest.moc"
