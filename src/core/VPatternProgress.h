// What the pattern tool is told while the scene manager makes its copies: a stage (0 before
// the first copy, 1 after the last, 2 when done) and the share of copies made.
#pragma once

class VPatternProgress
{
  public:
    virtual ~VPatternProgress() = default;
    virtual void setStage(int stage) = 0;
    virtual void setProgress(float fraction) = 0;
};
