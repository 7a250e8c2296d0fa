// The fs service's reading, folder and open-file operations on real files in a temporary
// folder, under a scope that admits nothing but what was granted, and against paths that
// try to leave it.
#include <fstream>

#include <gtest/gtest.h>

#include "fs_fixture.h"

namespace velumo::fs {
namespace {

// The file exists on disk before anything is granted, so the refusals below come from the scope
// and not from a missing file. Even exists answers with an error here, not with true or false, so
// an ungranted path does not reveal whether it is there.
TEST_F(FsFixture, ReadingOperationsUnderTheScope) {
  std::ofstream(at("t.txt")) << "první\r\ndruhý\n";
  EXPECT_EQ(call("exists", {{"path", at("t.txt")}}), error("forbidden path: " + at("t.txt")));
  EXPECT_EQ(call("readTextFile", {{"path", at("t.txt")}}), error("forbidden path: " + at("t.txt")));
  EXPECT_EQ(call("readDir", {{"path", dir.string()}}), error("forbidden path: " + dir.string()));
  EXPECT_EQ(call("readFile", json::object()), error("command readFile missing required key path"));

  // gone.txt is granted but never created. That separates the two outcomes: a granted missing file
  // gives false or the system's open error, an ungranted one gives "forbidden path".
  scope->grant(at("t.txt"));
  scope->grant(at("gone.txt"));
  EXPECT_EQ(call("exists", {{"path", at("t.txt")}}), std::make_pair(true, std::string("true")));
  EXPECT_EQ(call("exists", {{"path", at("gone.txt")}}), std::make_pair(true, std::string("false")));
  EXPECT_EQ(call("readTextFile", {{"path", at("t.txt")}}), std::make_pair(true, json("první\r\ndruhý\n").dump()));
  // The bytes come back as a JSON array in text form. "prv" is 112, 114, 118, and with the bracket
  // and two commas that makes exactly the twelve characters compared. The file URL reaches the
  // same granted file as the plain path.
  EXPECT_EQ(call("readFile", {{"path", "file://" + at("t.txt")}}).second.substr(0, 12), "[112,114,118");
  EXPECT_EQ(call("readTextFile", {{"path", at("gone.txt")}}),
            error("failed to open file at path: " + at("gone.txt") + " with error: No such file or directory"));

  // This call only opens the file and answers with a handle; each readTextFileLinesNext on that
  // handle then takes one line, so the order of the calls below matters.
  auto rid = call("readTextFileLines", {{"path", at("t.txt")}});
  ASSERT_TRUE(rid.first) << rid.second;
  const json handle = json::parse(rid.second);
  // The file holds "první\r\n", yet neither character is in the answer, unlike readTextFile above,
  // which keeps both.
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", handle}}).second, json("první").dump());
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", handle}}).second, json("druhý").dump());
  // The file ends in "\n", which closes the second line and does not start an empty third one. The
  // end is null, distinct from an empty line, which would be an empty JSON string.
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", handle}}).second, "null");
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", 999}}), error("The resource id 999 is invalid."));
}

TEST_F(FsFixture, FoldersAndOpenFiles) {
  const std::string made = at("made/deep");
  EXPECT_EQ(call("mkdir", {{"path", made}, {"options", {{"recursive", true}}}}), error("forbidden path: " + made));
  scope->grant(made);
  // The scope now admits the path, so the call gets as far as the file system and fails there
  // because the parent folder is absent.
  EXPECT_EQ(call("mkdir", {{"path", made}}),
            error("failed to create directory at path: " + made + " with error: No such file or directory"));
  // Every folder made on the way must be in the scope too.
  EXPECT_EQ(call("mkdir", {{"path", made}, {"options", {{"recursive", true}}}}), error("forbidden path: " + at("made")));
  // The refused recursive call left nothing behind, not even the outer folder.
  EXPECT_FALSE(stdfs::exists(at("made")));
  scope->grant(at("made"));
  EXPECT_EQ(call("mkdir", {{"path", made}, {"options", {{"recursive", true}}}}), kDone);
  EXPECT_TRUE(stdfs::is_directory(made));
  EXPECT_EQ(call("readDir", {{"path", made}}).second, "[]");

  scope->grant(at("log.txt"));
  EXPECT_EQ(call("openFile", {{"path", at("log.txt")}}),
            error("failed to open file at path: " + at("log.txt") + " with error: No such file or directory"));
  auto opened = call("openFile", {{"path", at("log.txt")}, {"options", {{"create", true}, {"append", true}}}});
  ASSERT_TRUE(opened.first) << opened.second;
  const json rid = json::parse(opened.second);
  // The answer is the number of bytes written, as JSON text: 104 and 105 are "hi", so 2.
  EXPECT_EQ(call("writeFile", {{"rid", rid}, {"data", {104, 105}}}), std::make_pair(true, std::string("2")));
  // The same open handle, now with the bytes as a raw body and the handle in a header. Both forms
  // must write to one file position, which the read below confirms.
  bridge::InvokeRequest raw;
  raw.operation = "writeFile";
  raw.headers = {{"rid", rid.dump()}};
  raw.raw_body = std::vector<std::uint8_t>{'!'};
  EXPECT_EQ(invoke(std::move(raw)), std::make_pair(true, std::string("1")));
  // Nothing has closed the handle yet, so the bytes must be in the file as soon as each write is
  // answered.
  EXPECT_EQ(read_file(at("log.txt")), "hi!");
  // One above the largest byte value, 255. The number is refused here, whereas the JSON array body
  // of writeBinaryFile wraps it to 0.
  EXPECT_EQ(call("writeFile", {{"rid", rid}, {"data", {256}}}),
            error("invalid args `data` for command `writeFile`: invalid value: integer `256`, expected u8"));
  auto lines = call("readTextFileLines", {{"path", at("log.txt")}});
  ASSERT_TRUE(lines.first);
  // A handle of another kind is not an open file.
  EXPECT_EQ(call("writeFile", {{"rid", json::parse(lines.second)}, {"data", {1}}}),
            error("The resource id " + lines.second + " is invalid."));
}

// The handle of a raw-body writeFile travels in the "rid" header: a u32 in decimal, with
// an optional "+", and nothing else; a bad one writes nothing.
TEST_F(FsFixture, RawWriteFileReadsItsHandleHeaderStrictly) {
  scope->grant(at("raw.txt"));
  auto opened = call("openFile", {{"path", at("raw.txt")}, {"options", {{"create", true}}}});
  ASSERT_TRUE(opened.first) << opened.second;
  // The answer to openFile is the handle as JSON text, which for a number is already the plain
  // decimal form the header needs.
  const std::string rid = opened.second;
  // Sends a single "x" under the given header text, so the length of the file at the end counts
  // the calls that were accepted.
  auto raw = [&](const std::string& header) {
    bridge::InvokeRequest request;
    request.operation = "writeFile";
    request.headers = {{"rid", header}};
    request.raw_body = std::vector<std::uint8_t>{'x'};
    return invoke(std::move(request));
  };
  EXPECT_EQ(raw(rid), std::make_pair(true, std::string("1")));
  EXPECT_EQ(raw("+" + rid), std::make_pair(true, std::string("1")));
  // A leading space, a trailing letter, a minus sign, 2^32 (one past the largest u32, 4294967295),
  // nothing at all, and a sign without digits.
  for (const std::string& bad : {std::string(" ") + rid, rid + "x", "-" + rid, std::string("4294967296"), std::string(""),
                                std::string("+")})
    EXPECT_EQ(raw(bad), error("invalid args `rid` for command `writeFile`: invalid value: " + bad + ", expected u32"))
        << bad;
  EXPECT_EQ(read_file(at("raw.txt")), "xx");
}

// A file URL with encoded separators reaches nothing outside the scope: "x%2fdeep%2f..%2f..%2fgranted"
// once looked like one segment, passed the ".." test and was normalised onto the granted
// file, while mkdir created x/deep beside it.
TEST_F(FsFixture, EncodedSeparatorsInFileUrlsAreRefused) {
  // Only the picture is granted, not its folder, so the scope holds a single path.
  stdfs::create_directory(at("granted"));
  std::ofstream(at("granted/pic.png")) << "PNG";
  scope->grant(at("granted/pic.png"));
  // Decoded, the part after the folder reads x/deep/../../granted/pic.png: two names down, two
  // steps up, then the granted file. Normalised as text it would equal the granted path, so a
  // scope test alone would let it through.
  const std::string url = "file://" + dir.string() + "/x%2fdeep%2f..%2f..%2fgranted/pic.png";
  const std::string plain = "file://" + dir.string() + "/granted/pic.png";
  const auto refused = error("URL is not a valid path");
  struct Case {
    std::string operation;
    json args;
    std::pair<bool, std::string> expected;
  };
  // The last two rows are the control: the plain URL of the same file is admitted, so the refusals
  // are due to the encoded separators and not to file URLs as such.
  const std::vector<Case> cases = {
      {"mkdir", {{"path", url}, {"options", {{"recursive", true}}}}, refused},
      {"mkdir", {{"path", url}}, refused},
      {"exists", {{"path", url}}, refused},
      {"readDir", {{"path", url}}, refused},
      {"readFile", {{"path", url}}, refused},
      {"openFile", {{"path", url}, {"options", {{"create", true}}}}, refused},
      {"exists", {{"path", plain}}, {true, "true"}},
      {"readTextFile", {{"path", plain}}, {true, R"("PNG")"}},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.operation, c.args), c.expected) << c.operation << " " << c.args.dump();
  // writeBinaryFile takes its path from a header instead of the JSON arguments, so it needs its
  // own check.
  EXPECT_EQ(write(encode(url), "x"), refused);
  EXPECT_FALSE(stdfs::exists(at("x")));
  EXPECT_FALSE(stdfs::exists(at("x/deep")));
  EXPECT_EQ(read_file(at("granted/pic.png")), "PNG");
}

}  // namespace
}  // namespace velumo::fs
