// Drags over the main window's realtime view reach the window's drop handling through the
// central widget: a dropped model file becomes a deferred import of that file.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VFileEvents.h"

#include "tvkRT_api.h"
#include "tvkRT_pick.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QGraphicsView>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace
{

// Keeps the file events posted to the window (so nothing is imported).
class FileEventRecorder : public QObject
{
  public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Matches every kind of VFileEvent. Returning true ends the delivery before the window
        // sees the event, and all other events pass through untouched.
        if (auto* file = dynamic_cast<VFileEvent*>(event)) {
            types << int(event->type());
            paths << file->path;
            return true;
        }
        return false;
    }
    // Filled in step with paths: the same index in both lists belongs to the same event.
    QList<int> types;
    QStringList paths;
};

} // namespace

TEST_F(MainWindowTest, AModelFileDroppedOnTheViewIsPostedToTheWindowForImport)
{
    start(optionsFor(QString()));
    FileEventRecorder recorder;
    // A posted event meets the filter when it is delivered, not when it is posted, so the recorder
    // stays empty until sendPostedEvents() runs.
    window->installEventFilter(&recorder);
    VCentralWidget* central = window->centralView();
    // The events are sent to the central widget, so the centre of the view is converted into that
    // widget's coordinates.
    const QPoint inside = central->graphicsView()->mapTo(central, central->graphicsView()->rect().center());
    // The name ends in a number after the extension, so its last suffix is "3". The drop has to
    // recognise the model file by more than that.
    const QString model = writeFile(QStringLiteral("gear.prt.3"), "part");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(model)});

    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted event afterwards can only be the work of the drag
    // handling.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(central, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QCoreApplication::sendEvent(central, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(central, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(recorder.types.isEmpty()) << "the import runs later, from the event loop";

    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_EQ(recorder.types, QList<int>{VImportFileEvent::kType});
    EXPECT_EQ(recorder.paths, QStringList{model});
    // The drop must also end the preview that belongs to the drag.
    EXPECT_FALSE(context->dragPreviewActive());
    // The recorder is local to this test while the window lives on.
    window->removeEventFilter(&recorder);
}

TEST_F(MainWindowTest, ASceneDroppedOnTheViewOpensAsFileOpenWouldAskingToSaveFirst)
{
    start(optionsFor(QString()));
    tvkRT_api* before = VContext::instance()->realtimeApi();
    // Makes the scene count as modified, which is what brings up the question about saving.
    before->check_modified(false, true);
    VCentralWidget* central = window->centralView();
    const QPoint inside = central->graphicsView()->mapTo(central, central->graphicsView()->rect().center());
    const QString scene = copyFixture(QStringLiteral("box.bip"), QStringLiteral("dropped.bip"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(scene)});

    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(central, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(central, &drop);
    EXPECT_TRUE(drop.isAccepted());

    // The answer has to be queued before the events are delivered, because the scene is opened,
    // and the question asked, inside that call.
    prompts.answers.push_back(VPromptService::Discard);
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("question: Save changes: Do you want to save your changes?")});
    EXPECT_EQ(context->fileName(), scene);
    // Fetched again instead of using the earlier pointer, since opening a scene may replace the
    // realtime object.
    EXPECT_NE(VContext::instance()->realtimeApi(), nullptr);
    // The list stores native separators, so on Windows the slashes of the path become backslashes.
    EXPECT_EQ(configuration()->recentFiles.value(0), QDir::toNativeSeparators(scene));
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("untitled")));
}

TEST_F(MainWindowTest, AnImageDroppedWhereTheViewShowsNoSurfaceBecomesTheBackplate)
{
    start(optionsFor(QString()));
    tvkRT_api* realtime = VContext::instance()->realtimeApi();
    ASSERT_NE(realtime, nullptr);
    VCentralWidget* central = window->centralView();
    QGraphicsView* view = central->graphicsView();
    // A negative x means that no free spot has been found yet. Both loops stop as soon as it
    // changes.
    QPoint empty(-1, -1);
    // Every fourth pixel in both directions is enough to find background. In a view of 800 by 600
    // that is at most 200 times 150, or 30000, picks.
    for (int y = 0; y < view->height() && empty.x() < 0; y += 4)
        for (int x = 0; x < view->width() && empty.x() < 0; x += 4) {
            tvkRT_pick pick;
            if (!realtime->pick(x, y, &pick))
                empty = QPoint(x, y);
        }
    if (empty.x() < 0)
        GTEST_SKIP() << "the start scene covers the whole view";
    // The real pointer is moved to the free spot as well, so that its position and the one in the
    // events agree. Where the display ignores the move, the test is skipped.
    QCursor::setPos(view->mapToGlobal(empty));
    if (view->mapFromGlobal(QCursor::pos()) != empty)
        GTEST_SKIP() << "the display does not move the pointer";

    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString plate = scratch.filePath(QStringLiteral("plate.png"));
    ASSERT_TRUE(picture.save(plate));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(plate)});
    // The spot was found in the view's coordinates, but the events go to the central widget.
    const QPoint at = view->mapTo(central, empty);
    // Qt hands a drop to the widget that took the drag's enter.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(central, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(central, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The backplate is set through the realtime command queue, so reading it back has to wait
    // until the queue is done. Unlike a model or scene, the image needs no posted event to be
    // delivered first.
    realtime->wait_for_commands();
    EXPECT_EQ(QString::fromUtf8(realtime->backplate()), plate);
}
