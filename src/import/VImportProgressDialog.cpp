/*
 * Polls a running import and shows its progress until the render API reports that it is idle or
 * the user confirms a cancel. A single-shot timer drives the polling, and each tick either closes
 * the dialog or arms the next one. Both endings use result code 1, so the caller has to ask
 * cancelled() to tell them apart.
 */
#include "VImportProgressDialog.h"

#include "VPromptService.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int kTickMilliseconds = 200;
constexpr int kModeLength = 63;

} // namespace

VImportProgressDialog::VImportProgressDialog(tvkImport_manager* importManager, tvkRT_api* renderApi,
                                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), manager(importManager),
      api(renderApi)
{
    setWindowTitle(tr("Vistrel %1").arg(5));
    label = new QLabel(tr("Importing"), this);
    bar = new QProgressBar(this);
    bar->setMinimumWidth(300);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    cancelButton = new QPushButton(tr("Cancel import"), this);
    connect(cancelButton, &QPushButton::clicked, this, &VImportProgressDialog::on_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addWidget(bar, 1);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
    QTimer::singleShot(kTickMilliseconds, this, &VImportProgressDialog::update_timer);
}

void VImportProgressDialog::update_timer()
{
    // The manager is read after this test, so it must be valid while the API is busy.
    if (!api || !api->is_busy() || !bar) {
        done(1);
        return;
    }
    // The progress is a fraction and the bar runs from 0 to 100: 0.425 becomes 42, as the
    // conversion truncates.
    bar->setValue(int(manager->progress_value() * 100.0f));
    const QByteArray mode = manager->mode_text().left(kModeLength);
    // The label is set and repainted at once when the text has changed, not on every tick.
    if (mode != lastMode) {
        label->setText(QString::fromUtf8(mode));
        lastMode = mode;
        repaint();
    }
    QTimer::singleShot(kTickMilliseconds, this, &VImportProgressDialog::update_timer);
}

void VImportProgressDialog::on_cancel()
{
    VPromptService::Question question;
    question.title = tr("Cancel Import");
    question.text = tr("Are you sure you want to cancel import?");
    question.buttons = VPromptService::Ok | VPromptService::Cancel;
    question.buttonTexts = {{VPromptService::Ok, tr("Cancel import")},
                            {VPromptService::Cancel, tr("Continue import")}};
    if (VPromptService::current().ask(question, this) != VPromptService::Ok)
        return;
    cancelledFlag = true;
    done(1);
}

void VImportProgressDialog::reject()
{
    // Escape arrives here too, so it asks the same question as the button instead of closing the
    // dialog.
    on_cancel();
}
