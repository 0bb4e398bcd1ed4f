// A tab widget whose bar is a VTextIconTabBar; used through the QTabWidget interface.
#pragma once
#include <QTabWidget>

class VTextIconTabBar;

class VTextIconTabWidget : public QTabWidget
{
    Q_OBJECT
  public:
    explicit VTextIconTabWidget(QWidget* parent = nullptr);

    VTextIconTabBar* textIconTabBar() const { return m_bar; }

  signals:
    void tabHeaderStyleUpdated(int style);

  private:
    VTextIconTabBar* m_bar;
};
