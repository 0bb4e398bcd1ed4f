// A line edit holding a folder path, completing folder names as the user types.
#pragma once
#include <QLineEdit>

class VDirEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit VDirEdit(QWidget* parent = nullptr);
};
