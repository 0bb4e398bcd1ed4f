// The import manager: imports model files into the scene.
#pragma once
#include <QObject>

class VContext;

class tvkImport_manager : public QObject
{
    Q_OBJECT

  public:
    explicit tvkImport_manager(VContext* context);

    // LiveLink: enabled with a port (-1: the stored one); the listener comes with the import issue.
    void set_live_link(bool enabled, int port)
    {
        liveLinkEnabled = enabled;
        liveLinkPort = port;
    }
    bool live_link_enabled() const { return liveLinkEnabled; }
    int live_link_port() const { return liveLinkPort; }
    // Whether imports apply the current material template.
    void set_use_material_template(bool on) { useMaterialTemplate = on; }
    bool use_material_template() const { return useMaterialTemplate; }

  private:
    VContext* context;
    bool liveLinkEnabled = false;
    int liveLinkPort = -1;
    bool useMaterialTemplate = false;
};
