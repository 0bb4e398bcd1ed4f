// What the turntable wizard asks of each of its pages before it leaves them. A page answers
// false to stay where it is (it tells the user why itself).
#pragma once

class VVRWizardBackNextInf
{
  public:
    virtual ~VVRWizardBackNextInf() = default;

    // Before the wizard closes through Cancel.
    virtual bool onCancel() { return true; }
    // Before the wizard goes back a page.
    virtual bool onBack() { return true; }
    // Before the wizard goes on (Next, or Render Now on the output page).
    virtual bool onNext() { return true; }
};
