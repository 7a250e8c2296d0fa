#pragma once
// The file-system scope: the configured patterns plus the run-time grant list that the
// save dialog adds to. A path is refused when a forbidden pattern of either matches,
// accepted when an allowed pattern of either matches, refused otherwise.
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velumo::bridge {

class FsScope {
 public:
  FsScope(std::vector<std::string> allowed, std::vector<std::string> forbidden)
      : allowed_(std::move(allowed)), forbidden_(std::move(forbidden)) {}

  // Adds `path` (in its canonical form) as an escaped literal to the grant list. Thread-safe.
  void grant(std::string_view path);

  // Tests the path made absolute and canonical (or nearest existing ancestor + rest).
  [[nodiscard]] bool is_allowed(std::string_view path) const;

  // Tests a path already in canonical_form, as it is: the file operations test and then
  // open this very text, so that a link swapped in between cannot redirect them.
  [[nodiscard]] bool allows_resolved(std::string_view canonical) const;

  // Absolute, links resolved as far as the path exists; "" when it cannot be resolved.
  [[nodiscard]] static std::string canonical_form(std::string_view path);

 private:
  const std::vector<std::string> allowed_;
  const std::vector<std::string> forbidden_;
  mutable std::mutex lock_;
  std::set<std::string> granted_;  // escaped literals; only grows
};

}  // namespace velumo::bridge
