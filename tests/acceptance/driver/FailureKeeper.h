// Keeps what a failing check saw: when a check of the running test fails, the driver of that
// test grabs the screen at once (the program is still showing what went wrong) and keeps the
// program's log. Installed in GoogleTest's listeners by the first driver made.
#pragma once

class Driver;

class FailureKeeper
{
  public:
    // The driver failures are kept for (null: none).
    static void watch(Driver* driver);
};
