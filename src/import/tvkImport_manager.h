// The import manager: imports model files into the scene.
#pragma once
#include <QObject>

class VContext;

class tvkImport_manager : public QObject
{
    Q_OBJECT

  public:
    explicit tvkImport_manager(VContext* context);

  private:
    VContext* context;
};
