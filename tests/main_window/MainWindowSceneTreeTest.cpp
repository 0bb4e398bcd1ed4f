// A part dragged into another group in the scene tree of the running window is saved there.
#include "MainWindowTestSupport.h"
#include "VHierarchyWarningDialog.h"
#include "VProjectWindow.h"
#include "VScenePage.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTreeWidget>

namespace
{

// The names of the groups around the object's block in a scene file, outermost first, read
// from the nesting of its braces (without the flags a name may carry after a colon).
QStringList groupsAround(const QString& file, const QByteArray& object)
{
    QFile scene(file);
    if (!scene.open(QIODevice::ReadOnly))
        return {};
    // Works as a stack of block headers: a line ending in an opening brace is pushed, a line
    // starting with a closing brace pops the last one. When the object's line is reached, the
    // stack holds exactly the blocks still open around it. The object's own header is not pushed,
    // as the search returns first.
    QList<QByteArray> open;
    while (!scene.atEnd()) {
        const QByteArray line = scene.readLine().trimmed();
        if (line.startsWith("object \"" + object + "\"")) {
            // The first 7 characters of a header such as group "Pair:3" { are the word, a space
            // and the quote. The text up to the next quote is Pair:3, and the cut at the colon
            // leaves Pair.
            QStringList groups;
            for (const QByteArray& block : open)
                if (block.startsWith("group \""))
                    groups << QString::fromUtf8(block.mid(7, block.indexOf('"', 7) - 7)).section(':', 0, 0);
            return groups;
        }
        if (line.endsWith('{'))
            open << line;
        else if (line.startsWith('}') && !open.isEmpty())
            open.removeLast();
    }
    return {};
}

bool sendDragEvent(QWidget* viewport, QEvent::Type type, QMimeData* data, const QPoint& point)
{
    const Qt::DropActions actions = Qt::MoveAction;
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
        event = std::make_unique<QDragEnterEvent>(point, actions, data, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove)
        event = std::make_unique<QDragMoveEvent>(point, actions, data, Qt::LeftButton, Qt::NoModifier);
    else
        event = std::make_unique<QDropEvent>(QPointF(point), actions, data, Qt::LeftButton, Qt::NoModifier);
    // Cleared before sending, so a true result can have come only from the handling of the event
    // in the viewport.
    event->setAccepted(false);
    QApplication::sendEvent(viewport, event.get());
    return event->isAccepted();
}

} // namespace

TEST_F(MainWindowTest, APartDraggedIntoAnotherGroupIsSavedUnderIt)
{
    const QString file = copyFixture(QStringLiteral("groups.bip"), QStringLiteral("groups.bip"));
    ASSERT_EQ(groupsAround(file, "Left"), (QStringList{"Model", "Pair"}));
    start(optionsFor(file));
    ASSERT_TRUE(window);
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    VScenePage* page = child<VScenePage>();
    ASSERT_NE(page, nullptr);
    // Posted events and the layout run first, because the row rectangles read further down are
    // meaningful only once the tree has placed its items.
    QApplication::sendPostedEvents();
    VSceneTreeWidget* tree = page->tree();
    tree->doItemsLayout();

    const QList<QTreeWidgetItem*> found =
        tree->findItems(QStringLiteral("Left"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    auto* left = static_cast<VSceneTreeWidgetItem*>(found.constFirst());
    ASSERT_NE(left->parent(), nullptr);
    ASSERT_EQ(left->parent()->text(0), QStringLiteral("Pair"));
    // The model's own row, the parent of the pair's.
    QTreeWidgetItem* model = left->parent()->parent();
    ASSERT_NE(model, nullptr);
    tree->scrollToItem(model);
    const QRect modelRow = tree->visualItemRect(model);
    ASSERT_FALSE(modelRow.isEmpty());
    const QPoint into(modelRow.left() + 5, modelRow.top() + modelRow.height() / 5);

    int warnings = 0;
    VHierarchyWarningDialog::setRunner([&warnings](VHierarchyWarningDialog&) {
        ++warnings;
        return int(QDialog::Accepted);
    });
    bool dropped = false;
    // Stands in for the blocking drag loop and plays the pointer's part: enter, move, then a drop
    // only if the move was accepted. A tree that refuses the target thus leaves dropped false.
    tree->setDragRunner([&](QDrag* drag, Qt::DropActions) {
        QWidget* viewport = tree->viewport();
        sendDragEvent(viewport, QEvent::DragEnter, drag->mimeData(), into);
        if (sendDragEvent(viewport, QEvent::DragMove, drag->mimeData(), into))
            dropped = sendDragEvent(viewport, QEvent::Drop, drag->mimeData(), into);
    });
    tree->clearSelection();
    left->setSelected(true);
    bool passOn = false;
    const bool started = tree->beginDrag(tree->visualItemRect(left).center(), Qt::NoModifier, passOn);
    // Both runners capture locals of this test by reference. They are removed before the next
    // assertions, since a failing ASSERT returns at once and would leave them pointing at dead
    // variables.
    VHierarchyWarningDialog::setRunner({});
    tree->setDragRunner({});
    ASSERT_TRUE(started);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(left->parent(), model);

    // The tree has changed by now, but the group names are read from the file, so the scene must
    // be written before they are compared.
    ASSERT_TRUE(window->saveFile(true));
    EXPECT_EQ(groupsAround(file, "Left"), QStringList{"Model"});
    EXPECT_EQ(groupsAround(file, "Right"), (QStringList{"Model", "Pair"})) << "its sibling stays";
}
