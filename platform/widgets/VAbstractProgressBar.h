// Something that shows start-up or loading progress: the splash window, or a loading
// dialog of the program. The main window holds one without owning it.
#pragma once

class QString;

class VAbstractProgressBar
{
  public:
    virtual ~VAbstractProgressBar() = default;
    virtual void setStatus(const QString& text) = 0;
    // 0 to 1.
    virtual void setProgress(float progress) = 0;
    // Closes the window; implementations may delete themselves.
    virtual void close_window() = 0;
};
