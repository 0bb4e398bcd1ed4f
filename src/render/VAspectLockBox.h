// The output pages' aspect lock: a check box over the configuration's "render_aspect_lock".
// On, the output size keeps the realtime view's aspect ratio (typing one side gives the other);
// off, width and height stay as typed. The still and the animation page share the setting.
#pragma once
#include <QCheckBox>

class VContext;

class VAspectLockBox : public QCheckBox
{
    Q_OBJECT

  public:
    VAspectLockBox(VContext* context, const QString& objectName);

    // The setting; on without a configuration.
    static bool locked(const VContext* context);
    // Shows the setting again (the other page may have changed it).
    void refresh();

  private:
    VContext* context;
};
