// readTextFileLines' reader on real files: lines longer than one read, a "\n" on either
// side of a read's boundary, empty lines, a last line without "\n", and the end answered
// again after it.
#include "services/fs/line_reader.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/system_files.h"

namespace velumo::fs {
namespace {

TEST(LineReader, SplitsLinesAcrossReads) {
  const std::string longer(200000, 'x');      // more than three reads of 64 KiB
  const std::string first_read(65535, 'y');   // with its "\n", exactly the first read
  const std::string past_read(65536, 'z');    // its "\n" is the second read's first byte
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\n", {"a\r", "b"}},  // "\r" is the caller's to drop
      {longer + "\nend\n", {longer, "end"}},
      {first_read + "\nnext", {first_read, "next"}},
      {past_read + "\n", {past_read}},
  };
  test::TempFolder folder;
  const auto path = folder.path() / "lines.txt";
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    auto file = test::system_files()->open(path.string(), platform::OpenMode::reading());
    ASSERT_TRUE(file) << file.error().message();
    LineReader reader(std::move(*file));
    std::vector<std::string> lines;
    for (;;) {
      auto line = reader.next();
      ASSERT_TRUE(line) << line.error().message();
      if (!*line) break;
      lines.push_back(std::move(**line));
    }
    EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20);
    auto again = reader.next();
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again) << "the end is answered again";
  }
}

}  // namespace
}  // namespace velumo::fs
