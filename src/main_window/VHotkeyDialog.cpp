/*
 * Builds the shortcut card once, in the constructor, and shows it at once. The constructor first
 * stores the screen area and the native modifier prefixes, because buildContents reads both.
 * buildContents then feeds its fixed tables to addGroup, which turns each into a two-column grid
 * stacked in one contents widget. That widget goes into a scroll area last, when its full size is
 * known, and the dialog height is limited to the screen.
 */
#include "VHotkeyDialog.h"

#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

VHotkeyDialog::VHotkeyDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::Tool);
    setWindowTitle(tr("Vistrel Hotkeys"));
    // With a parent the card goes to the parent's screen, otherwise to its own. Without a screen
    // the rectangle stays empty, which buildContents takes as "no height limit".
    if (QScreen* screen = parent ? parent->screen() : this->screen())
        available = screen->availableGeometry();
    // A key sequence of just a modifier gives the platform's own spelling, such as "Ctrl+". The
    // added space makes the entries read "Ctrl+ N".
    controlPrefix = QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText) + QLatin1Char(' ');
    shiftPrefix = QKeySequence(Qt::SHIFT).toString(QKeySequence::NativeText) + QLatin1Char(' ');
    buildContents();
    show();
    // The move comes after show() because the frame geometry leaves out the window frame until the
    // window has been shown. With a right edge at 1919 and a frame 400 wide, the card starts at x
    // = 1519.
    move(available.right() - frameGeometry().width(), available.top());
}

QString VHotkeyDialog::groupLabel(const QString& text)
{
    // The text goes into the markup unescaped, so a heading containing "<" or "&" would have to be
    // escaped by the caller.
    return QStringLiteral("<b><span style=\"font-size:10pt; color:#348ff8;\">%1</span></b>").arg(text);
}

QString VHotkeyDialog::entryLabel(const QString& text)
{
    // Escaping keeps characters such as the quotes in "Select "Look At" Point" as plain text
    // inside the rich-text label.
    return QStringLiteral("<span style=\"font-size:8pt;\">%1</span>").arg(text.toHtmlEscaped());
}

void VHotkeyDialog::addGroup(const QString& heading, const QList<QPair<QString, QString>>& entries)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    // The heading takes row 0 across both columns, so the entries start at row 1.
    grid->addWidget(new QLabel(groupLabel(heading)), 0, 0, 1, 2, Qt::AlignHCenter);
    int row = 1;
    for (const auto& [description, key] : entries) {
        grid->addWidget(new QLabel(entryLabel(description)), row, 0, Qt::AlignRight);
        grid->addWidget(new QLabel(entryLabel(key)), row, 1, Qt::AlignLeft);
        ++row;
    }
    // The cast relies on buildContents having given the contents widget its QVBoxLayout before the
    // first group is added. Adding the grid to that layout also makes the contents widget the
    // parent of the labels, which were created without one.
    auto* box = static_cast<QVBoxLayout*>(contents->layout());
    box->addLayout(grid);
    box->addSpacing(5);
    // The position in this list is the index groupGrid() takes, so reordering the addGroup calls
    // changes which group an index returns.
    grids.append(grid);
}

void VHotkeyDialog::buildContents()
{
    contents = new QWidget;
    auto* box = new QVBoxLayout(contents);
    box->setContentsMargins(0, 0, 0, 0);
    const QString& ctrl = controlPrefix;
    const QString& shift = shiftPrefix;

    // Modifiers come from the native prefixes and only the rest is translated, so a mixed entry is
    // joined from pieces: "Alt + ", the control prefix and "RMB" give "Alt + Ctrl+ RMB".
    addGroup(tr("Camera"), {{tr("Tumble"), tr("LMB Drag")},
                            {tr("Pan"), tr("MMB Drag")},
                            {tr("Dolly"), tr("Alt + RMB")},
                            {tr("Focal Length Zoom"), tr("Alt + Mouse Wheel")},
                            {tr("Perspective"), shift + tr("Alt + RMB Drag")},
                            {tr("Select \"Look At\" Point"), tr("Alt + ") + ctrl + tr("RMB")},
                            {tr("Tilt"), tr("Alt + ") + ctrl + tr("Mouse Wheel")},
                            {tr("Next Camera"), shift + QStringLiteral("N")}});
    addGroup(tr("Environment"), {{tr("Brightness Large Change"), tr("Up/Down Arrows")},
                                 {tr("Brightness Small Change"), tr("Left/Right Arrows")},
                                 {tr("Rotate Environment"), ctrl + tr("LMB Drag")},
                                 {tr("Reset Environment Position"), ctrl + QStringLiteral("R")},
                                 {tr("Background Mode: Environment"), tr("E")},
                                 {tr("Background Mode: Color"), tr("C")},
                                 {tr("Background Mode: Backplate Image"), tr("B")},
                                 {tr("Flatten Ground"), tr("G")},
                                 {tr("Show Light Sources"), tr("L")}});
    addGroup(tr("File"), {{tr("New Project"), ctrl + QStringLiteral("N")},
                          {tr("Save Project"), ctrl + QStringLiteral("S")},
                          {tr("Save Project As"), ctrl + QStringLiteral("Alt + S")},
                          {tr("Open Project"), ctrl + QStringLiteral("O")},
                          {tr("Quit Application"), ctrl + QStringLiteral("Q")}});
    addGroup(tr("General"), {{tr("Undo"), ctrl + QStringLiteral("Z")},
                             {tr("Import Model"), ctrl + QStringLiteral("I")},
                             {tr("Open Environment"), ctrl + QStringLiteral("E")},
                             {tr("Open Backplate"), ctrl + QStringLiteral("B")},
                             {tr("Screenshot"), tr("P")},
                             {tr("Render"), ctrl + QStringLiteral("P")},
                             {tr("Add to queue"), ctrl + QStringLiteral("U")}});
    addGroup(tr("Interface"), {{tr("Toggle Project Menu"), tr("Spacebar")},
                               {tr("Toggle Library"), tr("M")},
                               {tr("Toggle Toolbar"), tr("T")},
                               {tr("Toggle Ribbon"), tr("R")},
                               {tr("VistrelVR"), tr("V")},
                               {tr("Toggle Hotkey List"), tr("K")},
                               {tr("Toggle Heads-Up Display"), tr("H")},
                               {tr("Toggle Full Screen"), tr("F")},
                               {tr("Toggle Presentation Mode"), shift + QStringLiteral("F")},
                               {tr("Show Next Model Set"), shift + QStringLiteral("M")},
                               {tr("Marque Select"), shift + tr("LMB Drag")},
                               {tr("Show Coordinate Legend"), QStringLiteral("Z")}});
    addGroup(tr("Materials"), {{tr("Edit Material"), tr("Double Click LMB")},
                               {tr("Select Material"), shift + tr("LMB")},
                               {tr("Apply Selected Material"), shift + tr("RMB")},
                               {tr("Apply Copy of Material"), shift + ctrl + tr("RMB")}});
    addGroup(tr("Realtime"), {{tr("Performance Mode"), tr("Alt + P")},
                              {tr("Toggle Pause"), shift + QStringLiteral("P")},
                              {tr("Toggle Self Shadows"), tr("S")},
                              {tr("Toggle Global Illumination"), tr("I")},
                              {tr("Selection Outlines"), QStringLiteral("Alt + S")},
                              {tr("Toggle NURBS"), QStringLiteral("N")}});
    addGroup(tr("Animation"),
             {{tr("Toggle Playback"), shift + tr("Spacebar")}, {tr("Toggle Timeline"), tr("A")}});

    scroll = new QScrollArea;
    // The scroll area takes ownership of the contents widget. QScrollArea expects the widget's
    // layout to be in place before this call, which is why the groups are added first.
    scroll->setWidget(contents);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    contents->adjustSize();
    const int margin = 0;
    // With the horizontal scroll bar switched off, the width is fixed and includes room for the
    // vertical bar, so that bar does not cover the entries when it appears.
    setFixedWidth(scroll->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 2 * margin);
    // The two line widths leave room for the scroll area's border at top and bottom. Contents 1300
    // high with a line width of 1 ask for 1302; on a screen with 1040 available the card gets 1040
    // and scrolls.
    const int height = contents->height() + 2 * margin + 2 * scroll->lineWidth();
    resize(width(), available.isEmpty() ? height : std::min(height, available.height()));
}
