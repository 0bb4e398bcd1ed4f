// A collapsible titled section: a VAccordionButton header over a body that holds the
// caller's widgets and layouts. The open state lives under the caller's settings key
// (several sections may share one). setEnableWidget() enables the body only; the
// header stays usable.
#pragma once
#include <QString>
#include <QWidget>

class QLayout;
class QVBoxLayout;
class VAccordionButton;

class VAccordionWidget : public QWidget
{
    Q_OBJECT
  public:
    VAccordionWidget(const QString& title, const QString& key, QWidget* parent = nullptr);

    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addLayout(QLayout* layout);
    void addSpacing(int size);
    void setEnableWidget(bool enable);

    bool isOpen() const;
    void setOpen(bool open);
    VAccordionButton* button() const { return m_button; }

  signals:
    void widgetVisible(bool open);

  private:
    void showBody(bool open);

    VAccordionButton* m_button;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
};
