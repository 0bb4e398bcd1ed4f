// Drags over the main window's realtime view reach the window's drop handling through the
// central widget: a dropped model file becomes a deferred import of that file.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VFileEvents.h"

#include <QDragEnterEvent>
#include <QGraphicsView>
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
        if (auto* file = dynamic_cast<VFileEvent*>(event)) {
            types << int(event->type());
            paths << file->path;
            return true;
        }
        return false;
    }
    QList<int> types;
    QStringList paths;
};

} // namespace

TEST_F(MainWindowTest, AModelFileDroppedOnTheViewIsPostedToTheWindowForImport)
{
    start(optionsFor(QString()));
    FileEventRecorder recorder;
    window->installEventFilter(&recorder);
    VCentralWidget* central = window->centralView();
    const QPoint inside = central->graphicsView()->mapTo(central, central->graphicsView()->rect().center());
    const QString model = writeFile(QStringLiteral("gear.prt.3"), "part");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(model)});

    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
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
    EXPECT_FALSE(context->dragPreviewActive());
    window->removeEventFilter(&recorder);
}
