// The turntable wizard from the main window's VistrelVR entry through to a small turntable
// render: a Turntable of 6 frames chosen page by page on the cube scene, rendered by the render
// dialog into a web page in a scratch folder. A picture of each page is kept in the build
// folder for a look.
#include "MainWindowTestSupport.h"
#include "VDirEdit.h"
#include "VFileEdit.h"
#include "VIntegerSliderEdit.h"
#include "VRenderContext.h"
#include "VTurntableFeatureServices.h"
#include "VVRRotationCenterWidget.h"
#include "VVRSettings.h"
#include "VVRWebPage.h"
#include "VVRWizard.h"
#include "VVRWizardFramesPage.h"
#include "VVRWizardModelWidget.h"
#include "VVRWizardRenderPage.h"
#include "VVRWizardStartPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include <memory>

namespace
{

// Searches the menu bar for the Window menu and returns its direct entry with the given text, or
// nullptr when there is none. The menu title is compared without its mnemonic ampersand, taken out
// of a copy of the text. The entry's own text is compared as it stands, so the caller must give it
// exactly, dots included.
QAction* windowMenuEntry(QMainWindow& window, const QString& text)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == QLatin1String("Window"))
            for (QAction* action : top->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// setText() does not emit editingFinished; Qt emits it when the user presses Return or leaves the
// field. It is emitted by hand here so that a page listening for that signal takes the value. The
// edit must not be null.
void typeIntoWizardField(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->editingFinished();
}

} // namespace

TEST_F(MainWindowTest, TurntableWizardRendersASixFrameTurntable)
{
    start(optionsFor(QStringLiteral(VISTREL_TEST_DATA "/cube.bip")));
    ASSERT_TRUE(window->startupDone());
    // The program installs the turntable steps at start-up.
    VTurntableFeatureServices turntable;
    VTurntableServices::install(&turntable);
    const std::unique_ptr<int, void (*)(int*)> uninstall(nullptr,
                                                         [](int*) { VTurntableServices::install(nullptr); });
    QList<QUrl> opened;
    // Addresses the program wants to open land in this list, and the last check of the test counts
    // them.
    VVRWebPage::setUrlOpener([&opened](const QUrl& url) { opened << url; });
    const std::unique_ptr<int, void (*)(int*)> restoreOpener(
        nullptr, [](int*) { VVRWebPage::setUrlOpener([](const QUrl&) {}); });
    QAction* entry = windowMenuEntry(*window, QStringLiteral("VistrelVR..."));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto* wizard = qobject_cast<VVRWizard*>(child<VVRWizard>());
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
    const QDir grabs(QStringLiteral(RENDER_DIALOG_GRAB_DIR));
    QDir().mkpath(grabs.path());
    // Pending events run first, so that a page just switched to is laid out before its picture is
    // taken. The page index goes into the file name, which gives each page its own picture.
    const auto grabPage = [&] {
        QCoreApplication::processEvents();
        EXPECT_TRUE(wizard->grab().save(
            grabs.filePath(QStringLiteral("turntable_wizard_%1.png").arg(wizard->currentIndex()))));
    };

    auto* start = qobject_cast<VVRWizardStartPage*>(wizard->page(VVRWizard::StartPage));
    start->typeButton(VVRSettings::Turntable)->click();
    grabPage();
    wizard->nextButton()->click();

    auto* centre = qobject_cast<VVRWizardModelWidget*>(wizard->page(VVRWizard::CenterPage));
    // page() returns a page by its number whether or not it is showing, so the current index is
    // what proves that the click on Next moved the wizard on.
    ASSERT_EQ(wizard->currentIndex(), VVRWizard::CenterPage);
    centre->chooser()->buttons()->button(VVRSettings::ObjectCenter)->click();
    // click() does nothing on a disabled button, so this check stops the test at the cause and not
    // at the next page's index.
    ASSERT_TRUE(wizard->nextButton()->isEnabled());
    grabPage();
    wizard->nextButton()->click();

    // The camera page is passed with whatever it shows by default.
    ASSERT_EQ(wizard->currentIndex(), VVRWizard::CameraPage);
    grabPage();
    wizard->nextButton()->click();

    auto* frames = qobject_cast<VVRWizardFramesPage*>(wizard->page(VVRWizard::FramesPage));
    ASSERT_EQ(wizard->currentIndex(), VVRWizard::FramesPage);
    // The frames field is a compound widget; the text goes into the line edit inside it.
    typeIntoWizardField(frames->horizontalFramesField()->findChild<QLineEdit*>(), QStringLiteral("6"));
    EXPECT_EQ(frames->imageCountLabel()->text(), QStringLiteral("6"));
    // A full turn of 360 degrees over 6 frames gives steps of 60.0.
    EXPECT_EQ(frames->horizontalStepLabel()->text(), QStringLiteral("60.0"));
    grabPage();
    wizard->nextButton()->click();

    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    auto* out = qobject_cast<VVRWizardRenderPage*>(wizard->page(VVRWizard::OutputPage));
    ASSERT_EQ(wizard->currentIndex(), VVRWizard::OutputPage);
    // The name is used twice in the result: "spin" gives spin/spin.html and the image folder
    // spin/spin under the chosen folder.
    typeIntoWizardField(out->nameField(), QStringLiteral("spin"));
    typeIntoWizardField(out->folderField(), output.path());
    typeIntoWizardField(out->widthField(), QStringLiteral("160"));
    // On the last page the button used for Next so far carries the render text, so the next click
    // starts the render.
    ASSERT_EQ(wizard->nextButton()->text(), QStringLiteral("Render Now"));
    grabPage();
    wizard->nextButton()->click();

    EXPECT_FALSE(wizard->isVisible()) << prompts.log.join('\n').toStdString();
    // The render goes on after the click returns. qWaitFor keeps the event loop running meanwhile,
    // for at most five minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->finalRendering(); }, 300000));
    const VVRSettings& vr = context->renderContext()->turntableSettings();
    EXPECT_TRUE(vr.vr_enabled);
    EXPECT_EQ(vr.hFrames, 6);
    EXPECT_EQ(vr.vFrames, 1);
    const QString page = QDir(output.path()).filePath(QStringLiteral("spin/spin.html"));
    ASSERT_TRUE(QFileInfo::exists(page)) << prompts.log.join('\n').toStdString();
    QStringList images;
    // Both image types are counted, so the check does not depend on the format chosen for the
    // render.
    for (QDirIterator it(QDir(output.path()).filePath(QStringLiteral("spin/spin")), {"*.jpg", "*.png"},
                         QDir::Files);
         it.hasNext();)
        images << it.next();
    // 6 horizontal frames times 1 vertical frame make 6 images.
    EXPECT_EQ(images.size(), 6) << images.join('\n').toStdString();
    EXPECT_EQ(opened.size(), 1);
}
