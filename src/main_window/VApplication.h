// The program's application object: file-open events from the desktop become a signal, and
// the program's folder is advertised for other programs of the user while it runs.
#pragma once
#include <QApplication>

class VApplication : public QApplication
{
    Q_OBJECT

  public:
    VApplication(int& argc, char** argv);
    ~VApplication() override;

    bool event(QEvent* event) override;
    // The file of the last file-open event; empty when there was none.
    const QString& openedFile() const { return fileOpenPath; }

  signals:
    void openFile(QString file);

  private:
    QString fileOpenPath;
};

// "VistrelActivePath" in the user settings of the organisation "Tarvik": written only when
// that store already exists; removed at the end.
void writeActivePath();
void removeActivePath();
