// Render... from the main window's menu renders a still of the showroom scene into a file in
// this process: the image has the size asked for and shows the scene, the log says where it
// went. A picture of the dialog is kept in the build folder for a look.
#include "MainWindowTestSupport.h"
#include "VKeepAwake.h"
#include "VRenderDialog.h"
#include "VRenderImageWidget.h"
#include "VRenderMainTab.h"

#include "VDirEdit.h"
#include "VFileEdit.h"

#include <QAction>
#include <QComboBox>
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

} // namespace

TEST_F(MainWindowTest, RenderMenuRendersAStillIntoAFile)
{
    start(optionsFor(QStringLiteral(VISTREL_TEST_DATA "/../../samples/showroom_job.bip")));
    ASSERT_TRUE(window->startupDone());
    QAction* render = menuEntry(QStringLiteral("&Render"), QStringLiteral("Render..."));
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    render->trigger();
    VRenderDialog* dialog = child<VRenderDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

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
