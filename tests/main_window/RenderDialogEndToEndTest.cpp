// Render... from the main window's menu renders a still of the showroom scene into a file in
// this process: the image has the size asked for and shows the scene, the log says where it
// went. A picture of the dialog is kept in the build folder for a look. The dialog outlives the
// scene: opening another one leaves it editing the new scene's record.
#include "MainWindowTestSupport.h"
#include "VKeepAwake.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VRenderImageWidget.h"
#include "VRenderMainTab.h"
#include "VRender_parm.h"

#include "VDirEdit.h"
#include "VFileEdit.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>

#include <memory>

namespace
{

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->editingFinished();
}

// Counts holds and releases of the machine's keep-awake.
class RecordingKeepAwake : public VKeepAwake
{
  public:
    void hold() override { ++holds; }
    void release() override { ++releases; }
    int holds = 0;
    int releases = 0;
};

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Render... from the menu: the dialog it shows once that is on the screen, else null. The
// dialog is the window's child, made on first use.
VRenderDialog* showRenderDialog(QAction* render, VMainWindow& window)
{
    render->trigger();
    auto* dialog = window.findChild<VRenderDialog*>();
    return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

} // namespace

TEST_F(MainWindowTest, RenderMenuRendersAStillIntoAFile)
{
    start(optionsFor(QStringLiteral(VISTREL_TEST_DATA "/../../samples/showroom_job.bip")));
    ASSERT_TRUE(window->startupDone());
    QAction* render = menuEntry(QStringLiteral("&Render"), QStringLiteral("Render..."));
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    VRenderDialog* dialog = showRenderDialog(render, *window);
    ASSERT_NE(dialog, nullptr);

    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    VRenderImageWidget* still = dialog->outputPage()->imagePage();
    const int png = still->formatList()->findText(QStringLiteral("PNG"));
    still->formatList()->setCurrentIndex(png);
    emit still->formatList()->activated(png);
    typeInto(still->nameEdit(), QStringLiteral("shot"));
    typeInto(still->widthEdit(), QStringLiteral("320"));
    typeInto(still->folderEdit(), output.path());
    dialog->adjustSize();
    const QString grabFolder = QStringLiteral(RENDER_DIALOG_GRAB_DIR);
    QDir().mkpath(grabFolder);
    EXPECT_TRUE(dialog->grab().save(QDir(grabFolder).filePath(QStringLiteral("render_dialog.png"))));

    // The height follows the view's aspect ratio.
    const QSize asked(still->widthEdit()->text().toInt(), still->heightEdit()->text().toInt());
    ASSERT_EQ(asked.width(), 320);
    ASSERT_EQ(dialog->actionButton()->text(), QStringLiteral("Render"));
    RecordingKeepAwake keepAwake;
    VKeepAwake::install(&keepAwake);
    const std::unique_ptr<VKeepAwake, void (*)(VKeepAwake*)> uninstall(
        &keepAwake, [](VKeepAwake*) { VKeepAwake::install(nullptr); });
    dialog->actionButton()->click();
    EXPECT_EQ(keepAwake.holds, 1);
    const QString file = QDir(output.path()).filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->finalRendering(); }, 300000));
    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << prompts.log.join('\n').toStdString();
    EXPECT_EQ(image.size(), asked);
    EXPECT_GT(distinctColours(image), 20) << "the image is blank";
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Saved render to ") + file))
        << logTexts().join('\n').toStdString();
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_EQ(keepAwake.releases, 1) << "held from the start of the render to its end";
}

// Render... on one scene, then another scene with another view size opened: the dialog made
// on the first scene stays (it lives as long as the program) and edits the new scene's record
// with the new view's aspect ratio. The old scene's record is gone by then: a page that kept
// it wrote freed memory while the new scene sized its view (AddressSanitizer reports that).
TEST_F(MainWindowTest, TheRenderDialogOutlivesASceneOpenAndEditsTheNextScenesRecord)
{
    start(optionsFor(QStringLiteral(VISTREL_TEST_DATA "/../../samples/showroom_job.bip")));
    ASSERT_TRUE(window->startupDone());
    QAction* render = menuEntry(QStringLiteral("&Render"), QStringLiteral("Render..."));
    ASSERT_NE(render, nullptr);
    VRenderDialog* dialog = showRenderDialog(render, *window);
    ASSERT_NE(dialog, nullptr);
    VRenderContext* renderContext = context->renderContext();
    const QSize firstView(renderContext->realtimeWidth(), renderContext->realtimeHeight());

    // The next scene: the unit cube, viewed at 2:1 (its resolution locked: an unlocked view
    // would fill the window as it is).
    QFile fixture(QStringLiteral(VISTREL_TEST_DATA "/cube.bip"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray wide =
        fixture.readAll()
            .replace("image {",
                     "options {\n  \"realtime width\" int 800\n  \"realtime height\" int 400\n}\nimage {")
            .replace("module \"tvkrtopt.so\" {\n",
                     "module \"tvkrtopt.so\" {\n  \"lock_resolution\" bool 1\n");
    const QString cube = writeFile(QStringLiteral("cube.bip"), wide);
    ASSERT_TRUE(window->openBIP(cube));
    const QSize secondView(renderContext->realtimeWidth(), renderContext->realtimeHeight());
    ASSERT_GT(secondView.height(), 0);
    ASSERT_NE(firstView.width() * secondView.height(), secondView.width() * firstView.height())
        << "the scenes' views must differ in aspect ratio: " << firstView.width() << "x" << firstView.height()
        << " and " << secondView.width() << "x" << secondView.height();

    EXPECT_EQ(window->findChild<VRenderDialog*>(), dialog);
    ASSERT_EQ(showRenderDialog(render, *window), dialog);
    VRenderImageWidget* still = dialog->outputPage()->imagePage();
    EXPECT_EQ(QFileInfo(still->nameEdit()->text()).completeBaseName().section(QLatin1Char('.'), 0, 0),
              QStringLiteral("cube"))
        << "the next output is named after the new scene";
    typeInto(still->widthEdit(), QStringLiteral("400"));
    const VRender_parm* record = renderContext->renderOutput();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 400);
    EXPECT_EQ(record->height, qRound(400.0 * secondView.height() / secondView.width()));
    EXPECT_EQ(still->heightEdit()->text().toInt(), record->height);
}
