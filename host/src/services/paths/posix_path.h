#pragma once
// Lexical POSIX path operations on the page's path texts. Nothing here touches the file
// system: "." and ".." are resolved on the text alone (a symbolic link is not followed),
// so the answers are the same on every machine. Any thread.
//
// Every operation refuses a text that cannot name a file:
//   ""                 → "path is empty"
//   text with U+0000   → "path contains a NUL character"
// (isAbsolute is the exception: it answers false for "", a question with an answer.)
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::paths {

// "." and empty components vanish, ".." removes the component before it; a leading "/" is
// kept and ".." never climbs above it ("/../a" → "/a"), while a relative path keeps its
// leading ".." ("../a/../b" → "../b"). No trailing "/" ("a/b/" → "a/b"); a relative path
// that cancels out is "." ("a/.." → "."). "//a" is "/a".
[[nodiscard]] Result<std::string> normalize(std::string_view path);

// The parts joined with "/" and normalised. Empty parts are skipped; an absolute part
// does NOT restart the path ("/data" + "/etc" → "/data/etc"), so a part taken from
// elsewhere cannot silently discard the folder before it. At least one non-empty part:
// none → "paths is empty".
[[nodiscard]] Result<std::string> join(std::span<const std::string> parts);

// The last component, trailing "/" ignored ("/a/b/" → "b"); not normalised. `ext` is
// removed from its end when the name ends with it and is longer than it ("a.txt", ".txt"
// → "a"; ".txt", ".txt" → ".txt"). A path without a name ("/", ".", "..", "a/..") →
// "path `X` has no file name".
[[nodiscard]] Result<std::string> basename(std::string_view path, std::string_view ext = {});

// The path without its last component, trailing "/" ignored: "/a/b" → "/a", "/a" → "/",
// "/" → "/", "a" → ".", "a/b/" → "a". Lexical: "a/.." → "a".
[[nodiscard]] Result<std::string> dirname(std::string_view path);

// The extension of the last component from its last ".", the dot included: "a.tar.gz" →
// ".gz", "a." → ".". A name whose only dot leads it has none: ".bashrc" → "", and so have
// ".", ".." and "/": "".
[[nodiscard]] Result<std::string> extname(std::string_view path);

// Whether the text starts with "/".
[[nodiscard]] bool is_absolute(std::string_view path);

}  // namespace velumo::paths
