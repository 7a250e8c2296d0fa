#pragma once
// Shows a start problem (start_problem.h) in a native message box. Main thread.
#include <string_view>

#include "backends/windows/shell/start_problem.h"

namespace velumo::platform::win_shell {

// An error box with `caption` (the window's title) and start_problem_text(); for a missing
// runtime the box asks Yes/No whether to open the download page and opens it in the user's
// browser on Yes. Returns once the box is closed.
void show_start_problem(StartProblem problem, std::string_view detail, std::string_view caption);

}  // namespace velumo::platform::win_shell
