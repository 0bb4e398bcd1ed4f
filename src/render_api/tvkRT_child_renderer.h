// Background renders run in a child process: this program again, started with an argument
// list (never through a shell) as  <program> -render -remove [-nowait] <job scene>.
#pragma once
#include <string>
#include <vector>

// Starts arguments[0] with the whole list as its argv; with wait, returns once it ended.
// false when it could not be started.
using tvkRT_process_starter = bool (*)(const std::vector<std::string>& arguments, bool wait);

// Replaces how the child is started (tests record the arguments); null restores the
// default, which spawns the process directly.
void tvkRT_set_process_starter(tvkRT_process_starter starter);
// The program the child runs. None is set by default, so a process that never names one
// (a test, a plug-in host) cannot start copies of itself; the program sets its own file at
// start-up.
void tvkRT_set_child_program(const std::string& program);
// This process's executable file; empty when it cannot be read.
std::string tvkRT_running_program();

// The argument list of a child render of scene_path.
std::vector<std::string> tvkRT_child_arguments(const std::string& program, const std::string& scene_path,
                                               bool wait);
// Starts the child renderer on scene_path. false when there is no program or it did not start.
bool tvkRT_start_child_renderer(const char* scene_path, bool wait);
