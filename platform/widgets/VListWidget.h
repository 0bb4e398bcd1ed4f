// A list that accepts any drop and hands the dropped data to its owner with
// gotDropData(); the data is valid only while the signal is delivered.
#pragma once
#include <QListWidget>

class QMimeData;
Q_MOC_INCLUDE(<QMimeData>)

class VListWidget : public QListWidget
{
    Q_OBJECT
  public:
    explicit VListWidget(QWidget* parent = nullptr);

  signals:
    void gotDropData(const QMimeData* data);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
