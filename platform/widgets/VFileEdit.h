// A line edit holding a file path; callers set and read the text and use
// editingFinished() and textEdited().
#pragma once
#include <QLineEdit>

class VFileEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit VFileEdit(QWidget* parent = nullptr);
};
