// The header button of a collapsible section: an arrow and a title. Its open state is
// stored under the caller's settings key (top level of the application's settings)
// the moment it changes and read back at construction, so it survives rebuilding the
// page and restarting. widgetVisible(open) follows every change, and is sent once more
// on the first show so that a block connected after construction takes up the stored
// state.
#pragma once
#include <QString>
#include <QToolButton>

class VAccordionButton : public QToolButton
{
    Q_OBJECT
  public:
    VAccordionButton(const QString& title, const QString& key, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    QString key() const { return m_key; }

  public slots:
    void setOpen(bool open);

  signals:
    void widgetVisible(bool open);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showState();

    QString m_key;
    bool m_open = true;
    bool m_shownOnce = false;
};
