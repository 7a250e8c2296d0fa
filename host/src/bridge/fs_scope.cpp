/*
 * Decides whether a path may be used, by resolving it to one canonical text and matching that
 * against the patterns. Grants are stored in the same form, so both sides compare alike.
 */
#include "bridge/fs_scope.h"

#include <filesystem>

#include "bridge/glob.h"

namespace velumo::bridge {

std::string FsScope::canonical_form(std::string_view path) {
  std::error_code ec;
  std::filesystem::path p{std::string(path)};
  if (!p.is_absolute()) p = std::filesystem::absolute(p, ec);
  if (ec) return {};
  auto canonical = std::filesystem::weakly_canonical(p, ec);
  if (ec) return {};
  return canonical.lexically_normal().string();
}

void FsScope::grant(std::string_view path) {
  const std::string canonical = canonical_form(path);
  if (canonical.empty()) return;
  // Taken after the path is resolved, so slow file-system work does not hold it; it guards
  // granted_ alone, the other lists being const.
  std::lock_guard guard(lock_);
  granted_.insert(glob_escape(canonical));
}

bool FsScope::is_allowed(std::string_view path) const { return allows_resolved(canonical_form(path)); }

bool FsScope::allows_resolved(std::string_view path) const {
  const std::string canonical(path);
  if (canonical.empty()) return false;
  // Forbidden patterns come first and so beat a run-time grant too.
  for (const auto& pattern : forbidden_)
    if (glob_match(pattern, canonical)) return false;
  for (const auto& pattern : allowed_)
    if (glob_match(pattern, canonical)) return true;
  std::lock_guard guard(lock_);
  for (const auto& pattern : granted_)
    if (glob_match(pattern, canonical)) return true;
  return false;
}

}  // namespace velumo::bridge
