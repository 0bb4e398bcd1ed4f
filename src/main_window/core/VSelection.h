// The objects and materials the user has selected.
#pragma once
#include <QObject>

class VContext;

class VSelection : public QObject
{
    Q_OBJECT

  public:
    explicit VSelection(VContext* context);

  private:
    VContext* context;
};
