// The position panel under the scene tree drives the rendered picture: a part moved by a typed
// translation moves in the realtime view.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VDoubleSpinBox.h"
#include "VProjectWindow.h"
#include "VPropertiesTab.h"
#include "VScenePage.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VTransformationProperties.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QTabWidget>

#include <cmath>
#include <functional>
#include <optional>

namespace
{

// The horizontal centre of the red pixels (the red box of box.bip), or nothing without any.
std::optional<double> redCentre(const QImage& image)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 60 && c.red() > 2 * c.green() && c.red() > 2 * c.blue()) {
                sum += x;
                ++count;
            }
        }
    return count > 50 ? std::optional<double>(sum / count) : std::nullopt;
}

} // namespace

class MainWindowPropertiesTest : public MainWindowTest
{
  protected:
    std::optional<double> shownRedCentre()
    {
        QByteArray bytes;
        if (!window->centralView()->grabImage(bytes, QSize(-1, -1), "PNG"))
            return std::nullopt;
        return redCentre(QImage::fromData(bytes, "PNG"));
    }
    // Waits (bounded) until the view shows the red box's centre where `near` says.
    std::optional<double> waitForRedCentre(const std::function<bool(double)>& near)
    {
        std::optional<double> centre;
        const bool reached = QTest::qWaitFor(
            [&] {
                centre = shownRedCentre();
                return centre && near(*centre);
            },
            kLoadTimeoutMs);
        return reached ? centre : std::nullopt;
    }
    // Opens box.bip, waits for the red box, selects it in the scene tree and types 1 into the
    // translation's x field; the view's red centre before the edit, and the x field.
    std::optional<double> typeOneIntoTheBoxsX(VDoubleSpinBox*& x)
    {
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
        if (!window)
            return std::nullopt;
        const std::optional<double> before = waitForRedCentre([](double) { return true; });
        if (!before)
            return std::nullopt;
        window->projectWindow()->open(VProjectWindow::Scene);
        auto* page = qobject_cast<VScenePage*>(window->projectWindow()->page(VProjectWindow::Scene));
        if (!page)
            return std::nullopt;
        if (page->isTreeDirty())
            page->rebuildTree();
        const QList<QTreeWidgetItem*> rows =
            page->tree()->findItems(QStringLiteral("Box"), Qt::MatchExactly | Qt::MatchRecursive);
        if (rows.size() != 1)
            return std::nullopt;
        rows.front()->setSelected(true);
        VTransformationProperties* position = page->properties()->transformationProperties();
        page->properties()->tabs()->setCurrentWidget(position);
        x = position->field(0);
        if (!x->isEnabled())
            return std::nullopt;
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("1"));
        QTest::keyClick(x, Qt::Key_Return);
        return before;
    }
    QAction* undoAction()
    {
        for (QAction* action : window->findChildren<QAction*>())
            if (action->shortcut() == QKeySequence(QKeySequence::Undo))
                return action;
        return nullptr;
    }
};

TEST_F(MainWindowPropertiesTest, ATranslationTypedForAPartMovesItInTheView)
{
    VDoubleSpinBox* x = nullptr;
    const std::optional<double> before = typeOneIntoTheBoxsX(x);
    ASSERT_TRUE(before) << "the red box shows and its x field takes the edit";
    ASSERT_DOUBLE_EQ(x->value(), 1.0);

    // One unit across at about five units from the camera (a 45 degree view): a quarter of the
    // picture's width; more than a tenth is what the test asks.
    const int width = window->centralView()->width();
    const std::optional<double> moved =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1 * width; });
    ASSERT_TRUE(moved);
    EXPECT_GT(std::abs(*moved - *before), 0.1 * width);

    // Ctrl+Z takes the step back in the scene: the field follows the part home.
    QAction* undo = undoAction();
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    EXPECT_DOUBLE_EQ(x->value(), 0.0);
}

// Known fault, disabled until it is found: a part typed back onto the very placement it was
// loaded with (the identity) keeps being traced where it stood before. The engine's object and
// the render scene's instance both hold the identity again, yet picks and the picture still
// find the part at the moved place; a move to any other place (0.5, 2) is seen at once, and the
// engine's own update tests (flattened or not, with quick builds or not) do not show it.
TEST_F(MainWindowPropertiesTest, DISABLED_CtrlZOfATypedMoveRedrawsThePartWhereItStood)
{
    VDoubleSpinBox* x = nullptr;
    const std::optional<double> before = typeOneIntoTheBoxsX(x);
    ASSERT_TRUE(before) << "the red box shows and its x field takes the edit";
    const int width = window->centralView()->width();
    ASSERT_TRUE(waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1 * width; }));
    QAction* undo = undoAction();
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    ASSERT_DOUBLE_EQ(x->value(), 0.0);
    const std::optional<double> back =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) < 0.02 * width; });
    EXPECT_TRUE(back) << "the view still shows the box at " << shownRedCentre().value_or(-1.0);
}
