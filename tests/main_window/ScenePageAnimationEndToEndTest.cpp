// A right click on the showroom's model in the running window's scene tree, the "Turntable"
// entry of its "Animation" submenu: the animation appears under the model, the timeline opens,
// the saved scene holds it and Undo takes it away. A grab of the window is kept in the build
// folder.
#include "MainWindowTestSupport.h"
#include "VEditWiring.h"
#include "VNode.h"
#include "VUndo.h"
#include "VProjectWindow.h"
#include "VScenePage.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "tvkScene_manager.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTest>

namespace
{

// Answers a menu with the entry at a path of texts ("Animation/Turntable").
class PathMenuPrompts : public VScriptedPromptService
{
  public:
    QStringList path;
    QStringList shown;

    QAction* execMenu(QMenu* menu, const QPoint&) override
    {
        QMenu* level = menu;
        QAction* chosen = nullptr;
        for (const QString& text : path) {
            chosen = nullptr;
            for (QAction* action : level ? level->actions() : QList<QAction*>()) {
                if (level == menu)
                    shown << action->text();
                if (action->text() == text)
                    chosen = action;
            }
            if (!chosen)
                return nullptr;
            level = chosen->menu();
        }
        if (chosen)
            chosen->trigger();
        return chosen;
    }
};

} // namespace

TEST_F(MainWindowTest, ARightClickOnTheModelAddsATurntableThatIsSavedAndUndone)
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
    VSceneTreeWidgetItem* models = page->modelsTopItem();
    ASSERT_NE(models, nullptr);
    ASSERT_GT(models->childCount(), 0);
    auto* model = static_cast<VSceneTreeWidgetItem*>(models->child(0));
    ASSERT_NE(model->node, nullptr);
    const QString expected = model->text(0) + QStringLiteral(" turntable 1");
    page->tree()->scrollToItem(model);
    page->tree()->clearSelection();

    PathMenuPrompts menus;
    menus.path = {QStringLiteral("Animation"), QStringLiteral("Turntable")};
    {
        const VPromptServiceGuard guard(&menus);
        // The right click as the tree's viewport receives it: the press, then the menu event.
        const QPoint at = page->tree()->visualItemRect(model).center();
        QTest::mouseClick(page->tree()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, page->tree()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(page->tree()->viewport(), &event);
    }
    ASSERT_TRUE(menus.shown.contains(QStringLiteral("Animation"))) << menus.shown.join(", ").toStdString();
    QStringList children;
    for (int i = 0; i < model->childCount(); ++i)
        children << model->child(i)->text(0);
    EXPECT_TRUE(children.contains(expected)) << children.join(", ").toStdString();
    VNode* added = model->node->findByName(expected.toUtf8());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->type, NodeAnimation);
    QCoreApplication::processEvents();
    auto* timeline = window->findChild<QDockWidget*>(QStringLiteral("VTimelineWindow"));
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->isVisible()) << "the timeline opened";
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    window->screen()
        ->grabWindow(window->winId())
        .save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/turntable-added.png"));

    ASSERT_TRUE(window->saveFile(false));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("turntable")) << "the saved scene holds the turntable";

    // The save leaves the nodes as they are: the turntable goes with one Undo.
    VUndo* undo = context->undo();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(model->node->findByName(expected.toUtf8()), added);
    // The timeline dock that opened made the view smaller, and the view records its new size
    // as an undo step of its own; that step is taken back first.
    if (undo->topText() == QStringLiteral("Resolution change"))
        wiring<VEditWiring>()->undo();
    EXPECT_EQ(undo->topType(), int(UndoAddAnimation)) << undo->topText().toStdString();
    wiring<VEditWiring>()->undo();
    EXPECT_TRUE(added->deleted) << "Undo takes the turntable away";
}
