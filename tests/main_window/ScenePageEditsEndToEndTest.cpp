// The scene page's edits in the running window over the showroom sample: deleting the knob
// takes it out of the realtime picture (the engine's picks no longer find it) and one Undo
// brings it back; a 3 x 1 x 1 pattern of the
// model is saved with its numbered copies. Grabs of the view are kept in the build folder.
#include "MainWindowTestSupport.h"
#include "VEditWiring.h"
#include "VCentralWidget.h"
#include "VNode.h"
#include "VPatternToolDialog.h"
#include "VProjectWindow.h"
#include "VRealtimeScene.h"
#include "VScenePage.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTreeWidget>

#include <vector>

namespace
{

QImage editedViewPixels(QOpenGLWidget* view)
{
    view->repaint();
    QCoreApplication::processEvents();
    return view->screen()
        ->grabWindow(view->window()->winId())
        .copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()))
        .toImage();
}

VSceneTreeWidgetItem* rowNamed(VScenePage* page, const char* name)
{
    const QList<QTreeWidgetItem*> found =
        page->tree()->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : static_cast<VSceneTreeWidgetItem*>(found.constFirst());
}

} // namespace

TEST_F(MainWindowTest, DeletingTheKnobTakesItOutOfTheViewAndUndoBringsItBack)
{
    const QString samples = QStringLiteral(VISTREL_TEST_DATA "/../../samples/");
    for (const char* name : {"showroom.bip", "studio.hdr"})
        ASSERT_TRUE(QFile::copy(samples + QLatin1String(name), scratch.filePath(QLatin1String(name))));
    start(optionsFor(scratch.filePath(QStringLiteral("showroom.bip"))));
    ASSERT_TRUE(window);
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    VScenePage* page = child<VScenePage>();
    ASSERT_NE(page, nullptr);
    QApplication::sendPostedEvents();
    tvkScene_manager* manager = context->sceneManager();
    tvkRT_api* api = context->realtimeApi();
    ASSERT_NE(api, nullptr);
    VNode* knob = manager->top_nodes().front()->findByName("Knob");
    ASSERT_NE(knob, nullptr);
    const int knobId = knob->objectId;

    // The pixels where the engine sees the knob.
    const QSize size = window->centralView()->realtimeScene()->sceneSize();
    std::vector<QPoint> onKnob;
    for (int y = 0; y < size.height(); y += 3)
        for (int x = 0; x < size.width(); x += 3) {
            int objectId = -1;
            if (manager->pick(x, y, &objectId, nullptr, nullptr) && objectId == knobId)
                onKnob.push_back(QPoint(x, y));
        }
    ASSERT_FALSE(onKnob.empty()) << "the knob is not in sight";
    // Events are not processed here: the panels' relayout after the selection cleared resizes
    // the view, and the view records that resize as an undo step of its own.
    const auto knobSeen = [&] {
        api->wait_for_commands();
        int seen = 0;
        for (const QPoint& at : onKnob) {
            int objectId = -1;
            if (manager->pick(at.x(), at.y(), &objectId, nullptr, nullptr) && objectId == knobId)
                ++seen;
        }
        return seen;
    };

    // The window settles (its view takes its final size) before the edit.
    QOpenGLWidget* view = window->centralView()->glViewport();
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    editedViewPixels(view).save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/delete-knob-before.png"));

    VSceneTreeWidgetItem* row = rowNamed(page, "Knob");
    ASSERT_NE(row, nullptr);
    page->tree()->clearSelection();
    row->setSelected(true);
    prompts.answers = {VPromptService::Yes};
    page->deleteAction();
    EXPECT_EQ(prompts.log, QStringList{"question: Remove part?: Are you sure you want to delete the part?"});
    EXPECT_EQ(knobSeen(), 0) << "the deleted knob left the picture";
    wiring<VEditWiring>()->undo();
    EXPECT_EQ(manager->top_nodes().front()->findByName("Knob")->deleted, 0)
        << "one Undo brings the knob back";
    editedViewPixels(view).save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/delete-knob-undone.png"));
}

TEST_F(MainWindowTest, APatternOfTheModelIsSavedWithItsNumberedCopies)
{
    const QString samples = QStringLiteral(VISTREL_TEST_DATA "/../../samples/");
    for (const char* name : {"showroom.bip", "studio.hdr"})
        ASSERT_TRUE(QFile::copy(samples + QLatin1String(name), scratch.filePath(QLatin1String(name))));
    const QString file = scratch.filePath(QStringLiteral("showroom.bip"));
    start(optionsFor(file));
    ASSERT_TRUE(window);
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    VScenePage* page = child<VScenePage>();
    ASSERT_NE(page, nullptr);
    QApplication::sendPostedEvents();
    VSceneTreeWidgetItem* model = rowNamed(page, "Studio");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->node, nullptr);
    EXPECT_EQ(model->node->displayKind(), 7) << "the pattern is offered on models";
    page->tree()->clearSelection();
    model->setSelected(true);
    page->duplicateAndArrange();
    VPatternToolDialog* tool = page->patternTool();
    ASSERT_NE(tool, nullptr);
    tool->linearValues().nx = 3;
    tool->linearUpdated();
    EXPECT_EQ(tool->copyIds().size(), 2u);
    tool->accept();
    ASSERT_TRUE(window->saveFile(true));

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The scene writer escapes '#' in names as "\x23".
    EXPECT_TRUE(text.contains("group \"Studio \\x230\"")) << "the first copy";
    EXPECT_TRUE(text.contains("group \"Studio \\x231\"")) << "the second copy";
    EXPECT_FALSE(text.contains("group \"Studio \\x232\""));
}
