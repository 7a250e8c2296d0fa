// writeBinaryFile on real files in a temporary folder, under a scope that admits nothing
// but what was granted.
#include <fstream>

#include <gtest/gtest.h>

#include "services/fs/write_file.h"
#include "fs_fixture.h"
#include "support/late_write_failure.h"

namespace velumo::fs {
namespace {

TEST_F(FsFixture, OnlyThePickedFileIsWritable) {
  scope->grant(at("a[1].png"));
  EXPECT_EQ(write(encode(at("a[1].png")), "PNG"), kDone);
  EXPECT_EQ(read_file(at("a[1].png")), "PNG");
  EXPECT_EQ(write(encode(at("a1.png")), "x"), error("forbidden path: " + at("a1.png")));
  EXPECT_EQ(write(encode(at("b.png")), "x"), error("forbidden path: " + at("b.png")));
  EXPECT_FALSE(stdfs::exists(at("a1.png")));
  EXPECT_FALSE(stdfs::exists(at("b.png")));
}

TEST_F(FsFixture, ForbiddenPatternsWinOverGrants) {
  auto guarded = std::make_shared<bridge::FsScope>(std::vector<std::string>{"**"}, std::vector<std::string>{dir.string() + "/*.key"});
  guarded->grant(at("x.key"));
  bridge::InvokeRequest r;
  r.headers = {{"path", encode(at("x.key"))}};
  r.raw_body = std::vector<std::uint8_t>{1};
  auto result = write_binary_file(r, *guarded, folders, *test::system_files());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "forbidden path: " + at("x.key"));
}

TEST_F(FsFixture, EveryRefusalHasItsText) {
  scope->grant(at("ok.png"));
  const std::string unsafe(kUnsafePath);
  EXPECT_EQ(write(std::nullopt, "x"), error("missing file path"));
  EXPECT_EQ(write("%FF%FE", "x"), error("path is not a valid UTF-8"));
  EXPECT_EQ(write(encode("https://example.com/a.png"), "x"), error("URL is not a valid path"));
  EXPECT_EQ(write(encode(dir.string() + "/sub/../ok.png"), "x"), error(unsafe));
  EXPECT_EQ(write(encode("relative.png"), "x"), error("forbidden path: relative.png"));

  // A body that is neither bytes nor a JSON array; the file is left untouched.
  std::ofstream(at("ok.png")) << "old";
  bridge::InvokeRequest r;
  r.operation = "writeBinaryFile";
  r.headers = {{"path", encode(at("ok.png"))}};
  r.args = {{"data", 1}};
  EXPECT_EQ(invoke(std::move(r)), error("unexpected invoke body"));
  EXPECT_EQ(read_file(at("ok.png")), "old");

  // Open and write failures carry the system's text.
  stdfs::create_directory(at("folder.png"));
  scope->grant(at("folder.png"));
  EXPECT_EQ(write(encode(at("folder.png")), "x"),
            error("failed to open file at path: " + at("folder.png") + " with error: Is a directory"));
}

// A write the file system fails only when the file is closed (NFS, a quota) is the
// write's error, not a success.
TEST_F(FsFixture, AWriteThatFailsWhenTheFileIsClosedIsAnError) {
  scope->grant(at("late.png"));
  test::LateWriteFailure late;
  bridge::InvokeRequest r;
  r.headers = {{"path", encode(at("late.png"))}};
  r.raw_body = std::vector<std::uint8_t>{'P', 'N', 'G'};
  auto result = write_binary_file(r, *scope, folders, late);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "failed to write bytes to file at path: " + at("late.png") + " with error: Input/output error");
}

TEST_F(FsFixture, OptionsDecideTheOpenFlags) {
  scope->grant(at("f.bin"));
  const std::string path = encode(at("f.bin"));
  EXPECT_EQ(write(path, "0123456789"), kDone);  // created
  EXPECT_EQ(write(path, "abc"), kDone);         // truncated first
  EXPECT_EQ(read_file(at("f.bin")), "abc");
  EXPECT_EQ(write(path, "de", R"({"append":true})"), kDone);
  EXPECT_EQ(read_file(at("f.bin")), "abcde");
  EXPECT_EQ(write(path, "zz", R"({"createNew":true})").first, false);
  EXPECT_TRUE(write(path, "zz", R"({"createNew":true})").second.starts_with("failed to open file at path: " + at("f.bin") + " with error: File exists"));
  EXPECT_EQ(read_file(at("f.bin")), "abcde");

  scope->grant(at("new.bin"));
  EXPECT_EQ(write(encode(at("new.bin")), "x", R"({"create":false})"),
            error("failed to open file at path: " + at("new.bin") + " with error: No such file or directory"));
  EXPECT_EQ(write(encode(at("new.bin")), "x", R"({"createNew":true,"mode":384})"), kDone);
}

TEST_F(FsFixture, OptionsAreReadOnlyFromPlainJsonObjects) {
  WriteOptions defaults;
  WriteOptions append;
  append.append = true;
  const std::vector<std::pair<std::optional<std::string>, WriteOptions>> cases = {
      {std::nullopt, defaults},
      {"undefined", defaults},
      {"null", defaults},
      {"[1]", defaults},
      {R"({"append":true})", append},
      {"{\t\"append\":true}", append},
      {"{\"append\":true}\n", defaults},            // a line break is not visible text
      {"{\"append\":true,\"x\":\"\xc5\xa1\"}", defaults},  // nor is UTF-8
      {R"({"append":"yes"})", defaults},          // a field of the wrong type spoils the record
      {R"({"append":true,"baseDir":99})", defaults},
      {R"({"append":true,"other":1})", append},   // unknown fields are ignored
  };
  for (const auto& [header, expected] : cases) EXPECT_EQ(read_write_options(header), expected) << header.value_or("<none>");
  auto based = read_write_options(R"({"baseDir":21,"mode":420,"create":false,"createNew":true})");
  EXPECT_EQ(based.base_dir, BaseDir::Home);
  EXPECT_EQ(based.mode, 420u);
  EXPECT_FALSE(based.create);
  EXPECT_TRUE(based.create_new);
}

TEST_F(FsFixture, BaseFolderAndJsonArrayBody) {
  scope->grant(at("pic.png"));
  bridge::InvokeRequest r;
  r.operation = "writeBinaryFile";
  r.headers = {{"path", "pic.png"}, {"options", R"({"baseDir":21})"}};  // relative to the home folder
  r.args = json::array({0, 255, 256, 257, -1, 1.5, "x", nullptr, 65});
  EXPECT_EQ(invoke(std::move(r)), kDone);
  EXPECT_EQ(read_file(at("pic.png")), std::string("\x00\xff\x00\x01" "A", 5));

  EXPECT_EQ(write("pic.png", "x", R"({"baseDir":12})"), error("forbidden path: /tmp/pic.png"));
}

// The desktop service shows this file in the file manager: only a file written whole (a
// save), never an append or a refused write, and by its resolved path.
TEST_F(FsFixture, TheLastWholeWriteIsTheSavedFile) {
  EXPECT_EQ(saved->last(), std::nullopt);
  stdfs::create_directory(at("real"));
  stdfs::create_directory_symlink(at("real"), at("link"));
  scope->grant(at("link/first.png"));
  scope->grant(at("log.txt"));
  EXPECT_EQ(write(encode(at("link/first.png")), "PNG"), kDone);
  EXPECT_EQ(saved->last(), at("real/first.png"));

  EXPECT_EQ(write(encode(at("log.txt")), "a", R"({"append":true})"), kDone);
  EXPECT_EQ(write(encode(at("other.png")), "x"), error("forbidden path: " + at("other.png")));
  EXPECT_EQ(saved->last(), at("real/first.png"));

  EXPECT_EQ(write(encode(at("log.txt")), "whole"), kDone);
  EXPECT_EQ(saved->last(), at("log.txt"));
}

}  // namespace
}  // namespace velumo::fs
