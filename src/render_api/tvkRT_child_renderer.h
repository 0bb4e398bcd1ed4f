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
// Starts the child renderer on scene_path (made absolute, so it never reads as an option).
// false when there is no program, the path is not usable, or the child did not start.
bool tvkRT_start_child_renderer(const char* scene_path, bool wait);

// A new, empty scene file of its own for a background or queued job that names none, in the
// temporary folder; empty when none can be made.
std::string tvkRT_new_job_scene_path();
// Whether a job scene path can go to the child and into the queue list: no control
// characters (a newline would add a line to the list).
bool tvkRT_job_scene_path_usable(const std::string& path);
