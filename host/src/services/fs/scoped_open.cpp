/*
 * Applies the scope to resolved paths: once for the path an operation will use, and again for the
 * folders made on the way to a new one.
 */
#include "services/fs/scoped_open.h"

namespace velumo::fs {

Result<std::string> allowed_path(const bridge::FsScope& scope, const std::string& path) {
  std::string resolved = bridge::FsScope::canonical_form(path);
  // An empty canonical form counts as refused.
  if (resolved.empty() || !scope.allows_resolved(resolved))
    return fail("forbidden path: " + path);
  return resolved;
}

Result<void> make_folders(platform::FileSystem& files, const bridge::FsScope& scope, std::string_view resolved,
                          std::uint32_t mode, const std::string& shown) {
  // Every folder made on the way is one the scope allows, not only the last.
  std::string refused;
  auto made = files.make_folders(resolved, mode, [&](std::string_view folder) {
    if (scope.allows_resolved(folder)) return true;
    // Remembered here because the Refused fault alone does not say which folder it was.
    refused = folder;
    return false;
  });
  if (made) return {};
  if (made.error() == platform::FileFault::Refused) return fail("forbidden path: " + refused);
  return fail("failed to create directory at path: " + shown + " with error: " + made.error().message());
}

}  // namespace velumo::fs
