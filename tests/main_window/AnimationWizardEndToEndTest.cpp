// The animation wizard from the timeline dock's button on the cube scene: Turntable, the model,
// Finish. The turntable appears under the model with its bar, the saved scene holds it, and a
// grab of the window with the wizard's properties page is kept in the build folder.
#include "MainWindowTestSupport.h"
#include "VAnimationModelWidget.h"
#include "VAnimationTypeWidget.h"
#include "VAnimationWizard.h"
#include "VNode.h"
#include "VTimelineContext.h"
#include "VTimelineWindow.h"
#include "tvkScene_manager.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

TEST_F(MainWindowTest, TheAnimationWizardAddsATurntableThatIsSaved)
{
    // The test saves over this file at the end, so it works on a copy and leaves the fixture as it
    // was.
    const QString file = copyFixture(QStringLiteral("cube.bip"), QStringLiteral("cube.bip"));
    start(optionsFor(file));
    ASSERT_TRUE(window->startupDone());
    tvkScene_manager* manager = context->sceneManager();
    ASSERT_FALSE(manager->top_nodes().empty());
    VNode* root = manager->top_nodes().front();
    ASSERT_FALSE(root->children.empty());
    VNode* model = root->children.front();
    // Read before the wizard runs, because the new node is named after the next number: a counter
    // of 0 leads to "turntable 1".
    const int turntablesBefore = manager->kind_counter("turntable");

    VTimelineWindow* dock = child<VTimelineWindow>();
    dock->open();
    QApplication::processEvents();
    dock->wizardButton()->click();
    VAnimationWizard* wizard = dock->animationWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->isVisible());

    // The cast gives null if the page at this index is of another type, so the page order has to
    // match the enum.
    auto* kinds = qobject_cast<VAnimationTypeWidget*>(wizard->pages()->widget(VAnimationWizard::TypePage));
    kinds->kindButtons()->button(0)->click();
    wizard->nextButton()->click();
    auto* models = qobject_cast<VAnimationModelWidget*>(wizard->pages()->widget(VAnimationWizard::ModelPage));
    QTreeWidget* tree = models->modelTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* modelRow = tree->topLevelItem(0)->child(0);
    ASSERT_NE(modelRow, nullptr);
    EXPECT_EQ(modelRow->text(0), QString::fromUtf8(model->name));
    // Next is only usable with a model chosen; making the row current is enough, without a click.
    tree->setCurrentItem(modelRow);
    ASSERT_TRUE(wizard->nextButton()->isEnabled());
    wizard->nextButton()->click();
    ASSERT_EQ(wizard->currentPage(), VAnimationWizard::PropertiesPage);
    QApplication::processEvents();

    // The window with the wizard over it, for a look.
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    // Grabbing a widget renders just that widget and its children. The wizard is a window of its
    // own and is painted on top, with its screen position mapped into window coordinates.
    QImage grab = window->grab().toImage();
    QPainter painter(&grab);
    painter.drawPixmap(window->mapFromGlobal(wizard->frameGeometry().topLeft()), wizard->grab());
    // Painting has to end before the image is saved.
    painter.end();
    grab.save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/animation-wizard.png"));

    const QString name =
        QString::fromUtf8(model->name) + QStringLiteral(" turntable %1").arg(turntablesBefore + 1);
    wizard->nextButton()->click(); // Finish
    QApplication::processEvents();
    // From here on the wizard pointer must not be used, since the dock has let go of it.
    EXPECT_EQ(dock->animationWizard(), nullptr) << "the wizard goes once finished";
    // Searching below the model, not the root, also proves that the turntable was attached in the
    // right place.
    VNode_animation* added = VNode_animation::from(model->findByName(name.toUtf8()));
    ASSERT_NE(added, nullptr) << name.toStdString();
    EXPECT_FALSE(added->deleted);
    EXPECT_TRUE(context->timeline()->animations().contains(added));

    ASSERT_TRUE(window->saveFile(false));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Looks for the raw UTF-8 bytes of the name, which works only as long as the format stores
    // names unencoded.
    EXPECT_TRUE(saved.readAll().contains(name.toUtf8())) << "the saved scene holds the turntable";
}
