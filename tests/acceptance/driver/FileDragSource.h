// Files dragged onto the program from another program, as from a file manager: runs the
// vistrel_file_drag_source helper with its window at a place of the screen the main window
// leaves free, and drags from there with a real press, moves and release through the X server.
#pragma once
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <string>

class XScreen;

class FileDragSource
{
  public:
    // Below the main window as Driver::start places it.
    static constexpr QRect kPlace{20, 1060, 200, 100};

    FileDragSource(XScreen& screen, const QStringList& files, const QRect& place = kPlace);
    ~FileDragSource();
    FileDragSource(const FileDragSource&) = delete;
    FileDragSource& operator=(const FileDragSource&) = delete;

    // Waits until the helper's window shows.
    bool isShown();
    // Presses on the window, moves in steps to `to`, waits until the program there accepts
    // the files (unless `dropAccepted` is false) and lets go; true when the drop went as
    // expected: taken, or, for a refused one, ended without a drop.
    bool dragTo(QPoint to, bool dropAccepted = true);

  private:
    bool waitForLine(const QByteArray& line, int timeoutMs);
    // The last "action N" the helper told, -1 before any.
    int lastAction();
    void readLines();
    // Everything the helper told since the drag began, for a failure's message.
    std::string toldLines();

    XScreen& screen;
    const QRect place;
    QProcess process;
    QList<QByteArray> lines;
};
