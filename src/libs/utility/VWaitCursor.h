// The busy cursor shown for the lifetime of one long step on the GUI thread.
#pragma once

class VWaitCursor
{
  public:
    // Puts the override wait cursor up; does nothing in a program without a GUI application.
    VWaitCursor();
    ~VWaitCursor();
    VWaitCursor(const VWaitCursor&) = delete;
    VWaitCursor& operator=(const VWaitCursor&) = delete;

  private:
    bool shown;
};
