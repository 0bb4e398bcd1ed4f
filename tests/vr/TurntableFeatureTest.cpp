// The turntable feature: the notice after a widget bundle was written, and the turntable steps
// the core reaches through its services.
#include "ScratchFolder.h"
#include "VTurntableFeatureServices.h"
#include "VVRIBooksWidgetDialog.h"
#include "VVRSettings.h"

#include "render_api/types/VRender_parm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

TEST(TurntableFeature, NoticeNamesTheBundleAndCanSwitchItselfOff)
{
    VVRSettings settings;
    settings.folder = QStringLiteral("/home/anna/Turntables");
    settings.name = QStringLiteral("Car");
    VVRIBooksWidgetDialog notice(&settings);
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("iBooks Widget Usage"));
    const auto* message = notice.findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_NE(message, nullptr);
    // The path is made of folder, name and the suffix ".wdgt". Only the beginning of the message
    // is pinned; the wording after the blank line may change.
    EXPECT_TRUE(message->text().startsWith(QStringLiteral(
        "The iBooks widget has been created. Find it here:\n/home/anna/Turntables/Car.wdgt\n\n")));
    auto* dontShow = notice.findChild<QCheckBox*>(QStringLiteral("dontShow"));
    ASSERT_NE(dontShow, nullptr);
    EXPECT_FALSE(dontShow->isChecked());
    // The box is the inverse of the setting and writes through the pointer at each toggle, without
    // waiting for OK.
    EXPECT_TRUE(settings.iBooksShowDialog);
    dontShow->setChecked(true);
    EXPECT_FALSE(settings.iBooksShowDialog);
    dontShow->setChecked(false);
    EXPECT_TRUE(settings.iBooksShowDialog);
}

TEST(TurntableFeature, ServicesShowTheNoticeModallyAndReachTheRecord)
{
    VTurntableFeatureServices services;
    // The registry hands back this very pointer, so the local object has to be taken out again
    // before the test ends.
    VTurntableServices::install(&services);
    ASSERT_EQ(VTurntableServices::current(), &services);

    VVRSettings settings;
    settings.folder = QStringLiteral("/tmp");
    settings.name = QStringLiteral("Car");
    // Tick the box and press OK once the modal notice is up.
    QTimer::singleShot(0, [] {
        // The timer is queued before the blocking call below and fires in the modal dialog's own
        // event loop, where the notice can be found among the top-level widgets.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* notice = qobject_cast<VVRIBooksWidgetDialog*>(window)) {
                notice->findChild<QCheckBox*>(QStringLiteral("dontShow"))->setChecked(true);
                notice->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            }
    });
    VTurntableServices::current()->showIBooksNotice(settings, nullptr);
    // The settings went in by reference, so the tick made inside the dialog shows here.
    EXPECT_FALSE(settings.iBooksShowDialog);

    ScratchFolder scratch("vr_feature");
    settings.folder = QString::fromStdString(scratch.folder());
    QString work;
    ASSERT_TRUE(VTurntableServices::current()->createWorkFolder(settings, work));
    VRender_parm job;
    ASSERT_TRUE(VTurntableServices::current()->setupRenderJob(settings, job, &work));
    // The frame count comes from the default settings, since the test sets just folder and name:
    // 18 * 9 = 162.
    EXPECT_EQ(job.frame_count, 18 * 9);
    EXPECT_EQ(QString::fromStdString(job.render_folder), work);
    VTurntableServices::current()->removeWorkFolder(work);
    // The scratch folder was the output folder, so anything left of the work folder would show up
    // here.
    EXPECT_TRUE(QDir(settings.folder).isEmpty());
    VTurntableServices::install(nullptr);
    EXPECT_EQ(VTurntableServices::current(), nullptr);
}
