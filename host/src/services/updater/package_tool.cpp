/*
 * Builds the apt-get command for a .deb file, then judges and words the outcome of running it.
 * package_tool_failure must be given the same command that was run, because a leading kPkexec is
 * how it knows that the run was elevated.
 */
#include "services/updater/package_tool.h"

#include <deque>
#include <sstream>

namespace velumo::updater {
namespace {

constexpr std::size_t kTailLines = 5;

// Keeps a sliding window: each non-empty line goes in at the back and the oldest drops out past
// kTailLines, so seven lines leave the third to the seventh.
std::string last_lines(const std::string& text) {
  std::deque<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    lines.push_back(std::move(line));
    if (lines.size() > kTailLines) lines.pop_front();
  }
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

std::vector<std::string> package_install_command(const std::filesystem::path& deb, bool administrator) {
  std::vector<std::string> command;
  if (!administrator) command.push_back(kPkexec);
  for (const char* part : {kAptGet, "install", "-y"}) command.emplace_back(part);
  // A relative path is resolved against the working folder at the time of this call.
  command.push_back(std::filesystem::absolute(deb).lexically_normal().string());
  return command;
}

bool package_tool_succeeded(const platform::ToolOutcome& outcome) {
  return outcome.signal == 0 && outcome.exit_status == 0;
}

std::string package_tool_failure(const std::vector<std::string>& command, const platform::ToolOutcome& outcome) {
  const bool elevated = !command.empty() && command.front() == kPkexec;
  std::string text;
  if (outcome.signal != 0) {
    text = "apt-get install was ended by signal " + std::to_string(outcome.signal);
  } else if (elevated && (outcome.exit_status == 126 || outcome.exit_status == 127)) {
    // These two statuses get this meaning only behind pkexec. In a run without it, 126 is reported
    // as an ordinary exit status.
    text = "the administrator's authorisation was not given (pkexec exit status " +
           std::to_string(outcome.exit_status) + ")";
  } else {
    text = "apt-get install failed with exit status " + std::to_string(outcome.exit_status);
  }
  if (auto tail = last_lines(outcome.error_output); !tail.empty()) text += ": " + tail;
  return text;
}

}  // namespace velumo::updater
