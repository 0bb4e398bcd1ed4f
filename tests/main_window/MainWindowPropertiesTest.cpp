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
};

TEST_F(MainWindowPropertiesTest, ATranslationTypedForAPartMovesItInTheView)
{
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
    ASSERT_TRUE(window);
    const std::optional<double> before = waitForRedCentre([](double) { return true; });
    ASSERT_TRUE(before) << "the red box shows";

    window->projectWindow()->open(VProjectWindow::Scene);
    auto* page = qobject_cast<VScenePage*>(window->projectWindow()->page(VProjectWindow::Scene));
    ASSERT_NE(page, nullptr);
    if (page->isTreeDirty())
        page->rebuildTree();
    const QList<QTreeWidgetItem*> rows =
        page->tree()->findItems(QStringLiteral("Box"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(rows.size(), 1);
    rows.front()->setSelected(true);
    VTransformationProperties* position = page->properties()->transformationProperties();
    page->properties()->tabs()->setCurrentWidget(position);
    VDoubleSpinBox* x = position->field(0);
    ASSERT_TRUE(x->isEnabled());
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("1"));
    QTest::keyClick(x, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(x->value(), 1.0);

    // One unit across at about five units from the camera (a 45 degree view): a quarter of the
    // picture's width; more than a tenth is what the test asks.
    const int width = window->centralView()->width();
    const std::optional<double> moved =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1 * width; });
    ASSERT_TRUE(moved);
    EXPECT_GT(std::abs(*moved - *before), 0.1 * width);

    // Ctrl+Z takes the step back in the scene: the field follows the part home.
    QAction* undo = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(QKeySequence::Undo))
            undo = action;
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    EXPECT_DOUBLE_EQ(x->value(), 0.0);
    // And the picture follows it: the red box is drawn where it stood before the edit.
    const std::optional<double> back =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) < 0.02 * width; });
    EXPECT_TRUE(back) << "the view still shows the box at " << shownRedCentre().value_or(-1.0);
}
