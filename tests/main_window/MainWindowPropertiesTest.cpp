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

// The horizontal centre of the red pixels (the red box of box.bip) as a fraction of the
// picture's width, or nothing without any. A fraction: the view narrows while docks open.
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
    return count > 50 ? std::optional<double>(sum / count / image.width()) : std::nullopt;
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
    // The red box's centre once the view has kept its size and the box its place for a few
    // looks: the scene page opening narrows the view after a while.
    std::optional<double> settledRedCentre()
    {
        QSize lastSize;
        std::optional<double> last;
        int steady = 0;
        const bool settled = QTest::qWaitFor(
            [&] {
                const QSize size = window->centralView()->size();
                const std::optional<double> centre = shownRedCentre();
                const bool same = centre && last && size == lastSize && std::abs(*centre - *last) < 0.005;
                steady = same ? steady + 1 : 0;
                lastSize = size;
                last = centre;
                return steady >= 5;
            },
            kLoadTimeoutMs);
        return settled ? last : std::nullopt;
    }
    // Opens box.bip, waits for the red box, selects it in the scene tree and types 1 into the
    // translation's x field; the view's red centre before the edit, and the x field.
    std::optional<double> typeOneIntoTheBoxsX(VDoubleSpinBox*& x)
    {
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
        if (!window)
            return std::nullopt;
        child<VProjectWindow>()->open(VProjectWindow::Scene);
        auto* page = qobject_cast<VScenePage*>(child<VProjectWindow>()->page(VProjectWindow::Scene));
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
        // Measured once the scene page took its room: the view is narrower than at start.
        const std::optional<double> before = settledRedCentre();
        if (!before)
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
    const std::optional<double> moved =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1; });
    ASSERT_TRUE(moved);
    EXPECT_GT(std::abs(*moved - *before), 0.1);

    // Ctrl+Z takes the step back in the scene: the field follows the part home.
    QAction* undo = undoAction();
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    EXPECT_DOUBLE_EQ(x->value(), 0.0);
}

// Ctrl+Z of a typed move puts the part back where it was loaded: the view shows it there again.
TEST_F(MainWindowPropertiesTest, CtrlZOfATypedMoveRedrawsThePartWhereItStood)
{
    VDoubleSpinBox* x = nullptr;
    const std::optional<double> before = typeOneIntoTheBoxsX(x);
    ASSERT_TRUE(before) << "the red box shows and its x field takes the edit";
    ASSERT_TRUE(waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1; }));
    QAction* undo = undoAction();
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    ASSERT_DOUBLE_EQ(x->value(), 0.0);
    const std::optional<double> back =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) < 0.02; });
    EXPECT_TRUE(back) << "the view shows the box at " << shownRedCentre().value_or(-1.0)
                      << " of its width, not " << *before;
}
