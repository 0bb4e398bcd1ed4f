/*
 * Turns calls into XTest requests on one display connection, which the object owns and keeps as a
 * void pointer so that the header needs no Xlib type. Xlib queues the requests until flush(), and
 * each public input method ends with one, so the server has processed the events when it returns;
 * the program may still have to handle them. Apart from grab() and the destructor, methods use the
 * connection unchecked, so isOpen() must hold before they are called.
 */
#include "XScreen.h"

#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// Ignores case and picks the left-hand key of each pair; an unknown name gives NoSymbol.
KeySym modifierKey(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("ctrl") || lower == QLatin1String("control"))
        return XK_Control_L;
    if (lower == QLatin1String("shift"))
        return XK_Shift_L;
    if (lower == QLatin1String("alt"))
        return XK_Alt_L;
    if (lower == QLatin1String("meta") || lower == QLatin1String("super"))
        return XK_Super_L;
    return NoSymbol;
}

} // namespace

XScreen::XScreen()
{
    Display* opened = XOpenDisplay(nullptr);
    if (!opened)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // The four numbers are required by the call but not used. `display` is still null here, so the
    // destructor would not close this connection.
    if (!XTestQueryExtension(opened, &event, &error, &major, &minor)) {
        XCloseDisplay(opened);
        return;
    }
    display = opened;
}

XScreen::~XScreen()
{
    if (display)
        XCloseDisplay(asDisplay(display));
}

QSize XScreen::size() const
{
    Display* d = asDisplay(display);
    return QSize(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
}

void XScreen::flush() const
{
    XSync(asDisplay(display), False);
}

void XScreen::moveTo(QPoint at)
{
    // Screen -1 stands for the screen the pointer is on; the coordinates count from its root
    // window's corner.
    XTestFakeMotionEvent(asDisplay(display), -1, at.x(), at.y(), CurrentTime);
    flush();
}

void XScreen::press(int button)
{
    XTestFakeButtonEvent(asDisplay(display), unsigned(button), True, CurrentTime);
    flush();
}

void XScreen::release(int button)
{
    XTestFakeButtonEvent(asDisplay(display), unsigned(button), False, CurrentTime);
    flush();
}

void XScreen::click(QPoint at, int button)
{
    moveTo(at);
    // Press and release go out in one batch: a round trip between them lets a loaded machine
    // hold the button down longer than a click, and a button that opens its menu on a held
    // press then rightly shows the menu.
    XTestFakeButtonEvent(asDisplay(display), unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(asDisplay(display), unsigned(button), False, CurrentTime);
    flush();
}

void XScreen::clickWith(const QString& modifier, QPoint at, int button)
{
    moveTo(at);
    // The modifier goes down before the button and up after it, so both button events carry it in
    // their state.
    sendKey(modifierKey(modifier), true);
    press(button);
    release(button);
    sendKey(modifierKey(modifier), false);
    flush();
}

void XScreen::holdDown(const QString& modifier)
{
    sendKey(modifierKey(modifier), true);
    flush();
}

void XScreen::letGo(const QString& modifier)
{
    sendKey(modifierKey(modifier), false);
    flush();
}

void XScreen::doubleClick(QPoint at)
{
    // The pointer does not move between the clicks; they make a double click only if they reach
    // the program within its double-click interval.
    click(at);
    press();
    release();
}

void XScreen::sendKey(unsigned long keysym, bool down)
{
    Display* d = asDisplay(display);
    const KeyCode code = XKeysymToKeycode(d, keysym);
    // Code 0 means that no key of the current keyboard map gives this symbol; nothing is sent
    // then.
    if (code == 0)
        return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
}

// Presses the modifiers in the order written and releases them in reverse: "ctrl+shift+z" sends
// ctrl down, shift down, z down and up, shift up, ctrl up. Unlike type(), it adds no Shift by
// itself, so "ctrl+Z" presses the same keys as "ctrl+z".
void XScreen::key(const QString& combination)
{
    const QStringList parts = combination.split(QLatin1Char('+'));
    QList<KeySym> modifiers;
    for (int i = 0; i + 1 < parts.size(); ++i)
        modifiers << modifierKey(parts[i]);
    const QByteArray name = parts.last().toLatin1();
    KeySym main = XStringToKeysym(name.constData());
    // Punctuation has X names of its own ("comma" for ","), so a lone "," is not found by name and
    // its Latin-1 code serves as the key symbol.
    if (main == NoSymbol && name.size() == 1)
        main = KeySym(uchar(name[0]));
    for (KeySym modifier : modifiers)
        sendKey(modifier, true);
    sendKey(main, true);
    sendKey(main, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        sendKey(*it, false);
    flush();
}

void XScreen::type(const QString& text)
{
    Display* d = asDisplay(display);
    for (const QChar character : text) {
        // Latin-1 characters are their own key symbols; a new line is Return.
        const KeySym symbol =
            character == QLatin1Char('\n') ? KeySym(XK_Return) : KeySym(character.unicode());
        const KeyCode code = XKeysymToKeycode(d, symbol);
        if (code == 0)
            continue;
        // Column 0 is the key alone, column 1 the key with Shift: "a" is found in column 0 and
        // needs none, while "A" differs there and matches column 1.
        const bool shifted =
            XkbKeycodeToKeysym(d, code, 0, 0) != symbol && XkbKeycodeToKeysym(d, code, 0, 1) == symbol;
        if (shifted)
            sendKey(XK_Shift_L, true);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted)
            sendKey(XK_Shift_L, false);
    }
    flush();
}

// Finds the window by its exact geometry among the root's direct children, and the first viewable
// match wins. True means that the request was sent, not that the program has laid itself out in
// the new size.
bool XScreen::placeWindow(const QRect& current, const QRect& wanted)
{
    Display* d = asDisplay(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return false;
    bool placed = false;
    for (unsigned int i = 0; i < count && !placed; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (QRect(attributes.x, attributes.y, attributes.width, attributes.height) != current)
            continue;
        XMoveResizeWindow(d, children[i], wanted.x(), wanted.y(), unsigned(wanted.width()),
                          unsigned(wanted.height()));
        placed = true;
    }
    if (children)
        XFree(children);
    flush();
    return placed;
}

QImage XScreen::grab(const QRect& area) const
{
    if (!display)
        return QImage();
    Display* d = asDisplay(display);
    const QRect screen(QPoint(0, 0), size());
    // XGetImage fails with an X error for a part outside the screen, so the area is clipped and
    // the image can be smaller than asked: 100 pixels from x 1900 on a 1920 wide screen give 20.
    const QRect wanted = area.isEmpty() ? screen : area.intersected(screen);
    if (wanted.isEmpty())
        return QImage();
    XImage* image = XGetImage(d, DefaultRootWindow(d), wanted.x(), wanted.y(), unsigned(wanted.width()),
                              unsigned(wanted.height()), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage copy(wanted.size(), QImage::Format_RGB32);
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Each mask says where its colour sits: with red mask 0xff0000, pixel 0x336699 gives
            // 0x330000, shifted right by 16 to 0x33. No scaling follows, so eight bits per colour
            // are expected.
            const int r = int((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            const int g = int((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            const int b = int((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            copy.setPixel(x, y, qRgb(r, g, b));
        }
    XDestroyImage(image);
    return copy;
}
