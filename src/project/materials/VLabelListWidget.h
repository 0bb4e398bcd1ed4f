// The labels page's list: a tool tip for each row showing the label's thumbnail, its path and
// its image size in a small popup below the mouse.
#pragma once
#include "VListWidget.h"

class QFrame;
class QListWidgetItem;
class VContext;

class VLabelListWidget : public VListWidget
{
    Q_OBJECT

  public:
    explicit VLabelListWidget(VContext* context, QWidget* parent = nullptr);
    ~VLabelListWidget() override;

    QFrame* popupFrame() const { return popup; }

  protected:
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void closePopup();
    void openPopup(QListWidgetItem* item, const QPoint& globalPosition);

    VContext* context;
    QListWidgetItem* hoveredItem = nullptr;
    QFrame* popup = nullptr;
};
