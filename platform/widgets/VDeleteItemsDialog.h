// Asks before deleting: the question, the names of what would go, Yes and No (No is
// the default). Anything but Accepted means "keep them".
#pragma once
#include <QDialog>
#include <QStringList>

class VDeleteItemsDialog : public QDialog
{
    Q_OBJECT
  public:
    VDeleteItemsDialog(QWidget* parent, const QStringList& names, const QString& question);
};
