// Glob patterns of the file-system scope and the permission labels, and the scope test.
// Input: "<pattern>\n<path>". Properties: an escaped literal matches exactly itself; "**"
// matches every path; a path granted at run time is allowed when nothing forbids it.
#include <cstdint>

#include "bridge/fs_scope.h"
#include "bridge/glob.h"
#include "fuzz_support.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [pattern, path] = fuzz::split_once(fuzz::as_text(data, size), '\n');
  (void)bridge::glob_match(pattern, path);
  FUZZ_CHECK(bridge::glob_match(bridge::glob_escape(path), path));
  FUZZ_CHECK(bridge::glob_match(bridge::glob_escape(pattern), pattern));
  FUZZ_CHECK(bridge::glob_match("**", path));
  if (bridge::glob_escape(pattern) != bridge::glob_escape(path))
    FUZZ_CHECK(!bridge::glob_match(bridge::glob_escape(pattern), path));

  // The scope resolves paths against the real file system (read only).
  if (path.find('\0') != std::string_view::npos) return 0;
  bridge::FsScope scope({std::string(pattern)}, {});
  (void)scope.is_allowed(path);
  bridge::FsScope granting({}, {});
  granting.grant(path);
  if (!bridge::FsScope::canonical_form(path).empty()) FUZZ_CHECK(granting.is_allowed(path));
  return 0;
}
