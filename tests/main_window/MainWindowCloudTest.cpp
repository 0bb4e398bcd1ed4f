// The cloud-sharing reports about the object fetched for a dragged link, over the real window
// with a shared object of the test's own.
#include "MainWindowTestSupport.h"

#include "VCloudEvents.h"
#include "VCloudObjects.h"
#include "VMainWindowDrops.h"

#include <QCoreApplication>
#include <QImage>

namespace
{

class FakeSharedObject : public TvkLoftBay::SharedObject
{
  public:
    int state() const override { return stateValue; }
    void abort() override { ++aborts; }
    QUrl url() const override { return link; }
    QString thumbnailPath() const override { return thumbnail; }
    bool downloadThumbnail(int size) override
    {
        thumbnailRequests << size;
        return thumbnailGranted;
    }
    void setStateCallback(StateCallback callback, void* context) override
    {
        stateCallback = callback;
        callbackContext = context;
    }
    void setProgressCallback(ProgressCallback callback, void*) override { progressCallback = callback; }
    void setThumbStateCallback(StateCallback callback, void*) override { thumbCallback = callback; }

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
        MainWindowTest::SetUp();
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"))));
        object.link = QUrl(QStringLiteral("loftbay://objects/42"));
        window->drops()->setCloudUrl(object.link);
    }

    void deliver() { QCoreApplication::sendPostedEvents(window.get()); }

    // Announces the object through the callback the plug-in is given.
    void announce()
    {
        postSharedObjectNew(&object, static_cast<QObject*>(window.get()));
        deliver();
    }

    QImage cursorImage() const { return window->cursor().pixmap().toImage(); }

    FakeSharedObject object;
};

TEST_F(MainWindowCloudTest, TheAnnouncedObjectOfTheDraggedLinkIsFollowed)
{
    FakeSharedObject other;
    other.link = QUrl(QStringLiteral("loftbay://objects/7"));
    postSharedObjectNew(&other, static_cast<QObject*>(window.get()));
    deliver();
    EXPECT_EQ(window->drops()->cloudObject(), nullptr);
    EXPECT_EQ(other.stateCallback, nullptr);

    announce();
    EXPECT_EQ(window->drops()->cloudObject(), &object);
    EXPECT_EQ(object.stateCallback, &postSharedObjectState);
    EXPECT_EQ(object.progressCallback, &postSharedObjectProgress);
    EXPECT_EQ(object.thumbCallback, &postSharedObjectThumbState);
    EXPECT_EQ(object.callbackContext, static_cast<void*>(static_cast<QObject*>(window.get())));
    EXPECT_EQ(cursorImage().size(), QSize(64, 64));

    // Nothing is posted without a window.
    postSharedObjectState(&object, 3, nullptr);
    deliver();
    EXPECT_EQ(window->drops()->cloudObject(), &object);
}

TEST_F(MainWindowCloudTest, ProgressShowsAPieOfTheShareReceived)
{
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
    EXPECT_EQ(qAlpha(half.pixel(59, 32)), 0);
    EXPECT_EQ(QColor(half.pixel(32, 14)).rgb(), QColor(Qt::white).rgb());

    // An unknown total neither divides by zero nor shows a share.
    SharedObjectProgressEvent unknown(&object, 50, 0);
    EXPECT_TRUE(QCoreApplication::sendEvent(window.get(), &unknown));
    EXPECT_EQ(qAlpha(cursorImage().pixel(4, 32)), 0);
}

TEST_F(MainWindowCloudTest, TheThumbnailIsAskedForAndShownOnceThere)
{
    announce();
    object.thumbnailGranted = false;
    postSharedObjectState(&object, 1, static_cast<QObject*>(window.get()));
    deliver();
    EXPECT_EQ(object.thumbnailRequests, QList<int>{1});
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Could not download medium thumbnail!")))
        << logTexts().join(" | ").toStdString();

    QImage thumbnail(32, 16, QImage::Format_RGB32);
    thumbnail.fill(Qt::magenta);
    object.thumbnail = scratch.filePath(QStringLiteral("thumb.png"));
    ASSERT_TRUE(thumbnail.save(object.thumbnail));
    object.stateValue = 2;
    postSharedObjectThumbState(&object, 2, static_cast<QObject*>(window.get()));
    deliver();
    EXPECT_EQ(window->cursor().pixmap().size(), QSize(128, 64));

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
    EXPECT_EQ(window->drops()->cloudObject(), nullptr);
    EXPECT_TRUE(window->drops()->cloudUrl().isEmpty());
    EXPECT_EQ(object.aborts, 1);
    EXPECT_TRUE(window->cursor().pixmap().isNull());
}
