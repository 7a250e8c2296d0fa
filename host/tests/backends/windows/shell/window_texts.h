#pragma once
// For the probes that tests drive from outside: the texts of another process's window.
namespace velumo::platform::win_shell::fakes {

// Prints the texts of the top-level window titled `title` (UTF-8) and of its controls, one a
// line; 2 when there is no such window, else 0.
int print_window_texts(const char* title);

}  // namespace velumo::platform::win_shell::fakes
