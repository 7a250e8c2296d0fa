/*
 * Cuts a file into lines from a buffer that is refilled when no complete line is left in it.
 */
#include "services/fs/line_reader.h"

#include <span>

namespace velumo::fs {
namespace {
constexpr std::size_t kLineReadChunk = 1 << 16;
}  // namespace

platform::FileResult<std::optional<std::string>> LineReader::next() {
  for (;;) {
    if (const auto newline = buffered_.find('\n', searched_); newline != std::string::npos) {
      std::string line = buffered_.substr(start_, newline - start_);
      // For "ab\ncd" the first call answers "ab" and sets both marks to 3.
      start_ = searched_ = newline + 1;
      return line;
    }
    if (ended_) {
      // A file ending in "\n" gives no extra empty line.
      if (start_ == buffered_.size()) return std::nullopt;
      std::string line = buffered_.substr(start_);
      start_ = searched_ = buffered_.size();
      return line;
    }
    // What was answered goes; the part of a line read so far stays, already searched.
    buffered_.erase(0, start_);
    start_ = 0;
    searched_ = buffered_.size();
    const std::size_t kept = buffered_.size();
    buffered_.resize(kept + kLineReadChunk);
    auto n = file_->read(std::span(reinterpret_cast<std::uint8_t*>(buffered_.data()) + kept, kLineReadChunk));
    // Drops the unused part of the chunk, also after a failed read, so filler bytes are not taken
    // for file data.
    buffered_.resize(kept + (n ? *n : 0));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) ended_ = true;
  }
}

}  // namespace velumo::fs
