/*
 * Mirrors one configuration value in a check box: a toggle writes it, refresh() reads it back, and
 * both look up the configuration through the context at that moment.
 */
#include "VAspectLockBox.h"

#include "VConfigurationContext.h"
#include "VContext.h"

#include <QSignalBlocker>

VAspectLockBox::VAspectLockBox(VContext* owner, const QString& objectName)
    : QCheckBox(tr("Keep the view's aspect ratio")), context(owner)
{
    setObjectName(objectName);
    setToolTip(tr("On: typing the width or the height gives the other from the shape of the realtime view. "
                  "Off: both stay as typed."));
    // The stored state is shown before the connection below exists, so building the box writes
    // nothing.
    refresh();
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (VConfigurationContext* configuration = context->configuration())
            configuration->set(&VConfigurationContext::renderAspectLock, on);
    });
}

bool VAspectLockBox::locked(const VContext* context)
{
    const VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    return !configuration || configuration->renderAspectLock;
}

void VAspectLockBox::refresh()
{
    // Without the blocker, setChecked() would emit toggled, which writes the configuration and
    // reaches the slots of the page that holds the box.
    const QSignalBlocker quiet(this);
    setChecked(locked(context));
}
