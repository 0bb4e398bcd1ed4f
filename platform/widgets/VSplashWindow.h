// The start-up splash: a frameless panel with the picture (or the product name drawn
// when there is none), a status line and a thin progress bar. It is shown when made
// and deletes itself once close_window() closes it; other close requests (the window
// manager, a stray Alt+F4) are ignored so a holder's pointer stays valid until then.
#pragma once
#include "VAbstractProgressBar.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class VSplashWindow : public QWidget, public VAbstractProgressBar
{
    Q_OBJECT
  public:
    explicit VSplashWindow(const QPoint& centre, const QPixmap& picture = QPixmap());

    float progress() const { return m_progress; }
    QString status() const { return m_status; }

  public slots:
    void setStatus(const QString& text) override;
    void setProgress(float progress) override;
    void close_window() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QPixmap m_picture;
    QString m_status;
    float m_progress = 0.0f;
    bool m_closing = false;
};
