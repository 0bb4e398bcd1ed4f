/*
 * Shows start-up progress until the first frame has been rendered. A single-shot timer calls
 * update_timer, which reads progress and mode from the scene and arms the next shot. Closing sets
 * a flag that ends this chain and turns later updates into no-ops.
 */
#include "VLoadingProgressDialog.h"

#include "VContext.h"
#include "VRenderContext.h"
#include "tvkRT_api.h"
#include "scene/tvk_status.h"

#include <QTimer>

namespace
{
constexpr int kPollMs = 100;
}

VLoadingProgressDialog::VLoadingProgressDialog(VContext* owner, QWidget* parent)
    : QProgressDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context(owner)
{
    setWindowTitle(QStringLiteral("Vistrel 5"));
    setCancelButton(nullptr);
    setLabelText(tr("Initializing"));
    setMaximum(100);
    setValue(0);
    // Reaching 100 would otherwise reset and hide the dialog before the first frame arrives.
    setAutoClose(false);
    setAutoReset(false);
    QTimer::singleShot(kPollMs, this, &VLoadingProgressDialog::update_timer);
    if (VRenderContext* render = context ? context->renderContext() : nullptr)
        connect(render, &VRenderContext::firstFrameRendered, this, &VLoadingProgressDialog::close);
}

void VLoadingProgressDialog::update_timer()
{
    if (closed)
        return;
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    // While there is no scene yet the tick changes nothing and simply tries again later.
    if (tvkScene* scene = api ? api->scene() : nullptr) {
        setProgress(tvk_progress_get(scene));
        if (const char* mode = tvk_mode_get(scene))
            setStatus(QString::fromUtf8(mode));
    }
    QTimer::singleShot(kPollMs, this, &VLoadingProgressDialog::update_timer);
}

void VLoadingProgressDialog::setStatus(const QString& text)
{
    if (!closed)
        setLabelText(text);
}

void VLoadingProgressDialog::setProgress(float fraction)
{
    // The fraction is cut to whole percent, so 0.427 shows as 42.
    if (!closed)
        setValue(int(fraction * 100.0f));
}

void VLoadingProgressDialog::close()
{
    closed = true;
    done(1);
    QProgressDialog::close();
}

void VLoadingProgressDialog::close_window()
{
    close();
}
