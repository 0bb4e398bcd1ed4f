// The material manager: the material being edited, its base shader and its texture slots.
#pragma once
#include <QObject>

class VContext;
class tvkRT_api;

class tvkMaterial_manager : public QObject
{
    Q_OBJECT

  public:
    // Creates the main material manager over the context's render API and stores it in the
    // context (which owns it).
    static tvkMaterial_manager* create(VContext* context);

    tvkRT_api* render_api() const { return renderApi; }

  signals:
    // A deleted node showed this material.
    void materialDeleted(int materialId);

  private:
    tvkMaterial_manager(VContext* context, tvkRT_api* api);

    VContext* context;
    tvkRT_api* renderApi;
};
