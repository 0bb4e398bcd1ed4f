// The notices of the libraries the program links, each with its licence, laid out one per
// row beside a notice badge. The texts are a resource of the program (ui/notices.txt:
// blocks separated by blank lines).
#pragma once
#include <QDialog>

class VDisclaimerDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VDisclaimerDialog(QWidget* parent);

    // The notice blocks of the resource, in order.
    static QStringList notices();
};
