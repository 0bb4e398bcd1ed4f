// The render dialog's hold on the machine's keep-awake, in this process: a render started from
// the dialog holds it once from its start and releases it once at its end. No user sees the
// keep-awake, so this drives the dialog's button directly; the dialog as a user drives it (the
// menu, the fields typed, the file written) is tested with real input in tests/acceptance.
#include "MainWindowTestSupport.h"
#include "VKeepAwake.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VRenderImageWidget.h"
#include "VRenderMainTab.h"

#include "VDirEdit.h"
#include "VFileEdit.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace
{

// Counts holds and releases of the machine's keep-awake.
class RecordingKeepAwake : public VKeepAwake
{
  public:
    void hold() override { ++holds; }
    void release() override { ++releases; }
    int holds = 0;
    int releases = 0;
};

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->editingFinished();
}

} // namespace

TEST_F(MainWindowTest, ARenderFromTheDialogHoldsTheKeepAwakeFromItsStartToItsEnd)
{
    start(optionsFor(QStringLiteral(VISTREL_TEST_DATA "/../../samples/showroom_job.bip")));
    ASSERT_TRUE(window->startupDone());
    QAction* render = menuEntry(QStringLiteral("&Render"), QStringLiteral("Render..."));
    ASSERT_NE(render, nullptr);
    render->trigger();
    auto* dialog = window->findChild<VRenderDialog*>();
    ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));

    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    VRenderImageWidget* still = dialog->outputPage()->imagePage();
    typeInto(still->nameEdit(), QStringLiteral("shot"));
    typeInto(still->widthEdit(), QStringLiteral("160"));
    typeInto(still->folderEdit(), output.path());
    ASSERT_EQ(dialog->actionButton()->text(), QStringLiteral("Render"));

    RecordingKeepAwake keepAwake;
    VKeepAwake::install(&keepAwake);
    const std::unique_ptr<VKeepAwake, void (*)(VKeepAwake*)> uninstall(
        &keepAwake, [](VKeepAwake*) { VKeepAwake::install(nullptr); });
    dialog->actionButton()->click();
    EXPECT_EQ(keepAwake.holds, 1);
    EXPECT_EQ(keepAwake.releases, 0) << "held while the render runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->finalRendering(); }, 300000));
    EXPECT_EQ(QDir(output.path()).entryList(QDir::Files).size(), 1)
        << "the render wrote its picture: " << prompts.log.join('\n').toStdString();
    EXPECT_EQ(keepAwake.holds, 1);
    EXPECT_EQ(keepAwake.releases, 1) << "released once at the end";
}
