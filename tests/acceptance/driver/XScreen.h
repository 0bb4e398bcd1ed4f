// The X display the program runs on, seen as a user sees it: real pointer and key events
// through the XTest extension (the server delivers them as it would a person's) and grabs of
// what the screen shows. Xlib stays inside XScreen.cpp, so its macros never meet Qt's.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class XScreen
{
  public:
    // Opens $DISPLAY; isOpen() says whether it and its XTest extension are there.
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool isOpen() const { return display != nullptr; }
    QSize size() const;

    void moveTo(QPoint at);
    // Button 1 is the left one, 3 the right one; 4 and 5 turn the wheel.
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint at, int button = 1);
    // A click with a modifier key held down: "ctrl", "shift", "alt".
    void clickWith(const QString& modifier, QPoint at, int button = 1);
    // Holds a modifier key down ("ctrl", "shift", "alt") until letGo: a drag with it held.
    void holdDown(const QString& modifier);
    void letGo(const QString& modifier);
    void doubleClick(QPoint at);
    // A key with modifiers, written as "ctrl+z", "shift+Tab", "Return", "alt+f", "F2"
    // (X key names: Return, Escape, Delete, Tab, Left, Down, F1 …).
    void key(const QString& combination);
    // Types text as key presses, with Shift where a character needs it.
    void type(const QString& text);

    // Moves and resizes the top-level window that covers `current`, as a window manager does
    // when the user drags its frame (there is no window manager on the test's display).
    bool placeWindow(const QRect& current, const QRect& wanted);

    // What the screen shows (the whole screen for an empty rectangle).
    QImage grab(const QRect& area = QRect()) const;

  private:
    void sendKey(unsigned long keysym, bool down);
    void flush() const;

    void* display = nullptr;
};
