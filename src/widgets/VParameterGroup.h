// A collapsible group of parameter editors: a title that flips a body open and closed,
// and header widgets that stay visible under the title.
#pragma once
#include <QWidget>

class QVBoxLayout;
class VFlipLabel;

class VParameterGroup : public QWidget
{
    Q_OBJECT
  public:
    explicit VParameterGroup(const QString& title, QWidget* parent = nullptr);

    void addHeaderWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());

    QWidget* body() const { return m_body; }
    VFlipLabel* flipLabel() const { return m_flipLabel; }

  signals:
    void valueUpdated();

  public slots:
    void widgetFlip();

  private:
    QWidget* m_body;
    QWidget* m_header;
    VFlipLabel* m_flipLabel;
    QVBoxLayout* m_headerLayout;
    QVBoxLayout* m_bodyLayout;
};
