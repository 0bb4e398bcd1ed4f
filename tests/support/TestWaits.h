// How long a test waits for a program or tool it started to end. The wait returns the moment
// the program ends; the bound only stops a test whose program hangs, so it is set for a machine
// busy with other work, where a tool that takes a second alone has taken over half a minute.
#pragma once

namespace TestWaits
{

constexpr int kProgramEndMs = 300000;

} // namespace TestWaits
