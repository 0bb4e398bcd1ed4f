// A menu entry a plug-in hands out (VPluginInterface::getValue keys 6 and 7). The virtual
// operations are part of the plug-in contract: their order must not change.
#pragma once

class QAction;

class VPluginMenuItem
{
  public:
    enum Separator { SeparatorBefore = 1, SeparatorAfter = 2 };
    enum Kind { UploadRenderings = 1, SendSelectedItems = 2 };

    virtual ~VPluginMenuItem() = default;
    // The program menu the item belongs to (1: the File menu).
    virtual int menu() = 0;
    // Non-zero: insert at every insertion point of the menu.
    virtual int anyPosition() = 0;
    // The insertion point the item goes to.
    virtual int position() = 0;
    // Separator bits.
    virtual int separators() = 0;
    // What the action's triggered() is connected to.
    virtual int kind() = 0;
    // The action to insert; owned by the plug-in.
    virtual QAction* action() = 0;
    // False: the host deletes the item once the action is inserted.
    virtual bool keptByPlugin() = 0;
};
