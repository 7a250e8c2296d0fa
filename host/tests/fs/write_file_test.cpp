// writeBinaryFile and the other file operations on real files in a temporary folder,
// under a scope that admits nothing but what was granted.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <iostream>
#include <thread>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "bridge/fs_scope.h"
#include "bridge/resource_table.h"
#include "core/executor.h"
#include "services/fs/fs_service.h"
#include "services/fs/write_file.h"

namespace velumo::fs {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

// Runs a task inside the call that hands it over, so work given to the executor is complete when
// that call returns. FsFixture::invoke depends on this: its responder writes to a local variable,
// which is read as soon as the handler returns.
class Inline : public Executor {
 public:
  void spawn(std::function<void()> task) override { task(); }
  void post_to_main(std::function<void()> task) override { task(); }
};

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Percent-encodes a path for the "path" header, leaving the same characters alone as JavaScript's
// encodeURIComponent. The slash is encoded too: "/a[1]" becomes "%2Fa%5B1%5D".
std::string encode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters for UTF-8 bytes above 127: as negative chars they would be invalid
  // input for isalnum and would give wrong indexes into `hex`.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
        c == '(' || c == ')') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so grants and open handles do not carry over. The
// scope is shared with the service, which lets a test grant a path after SetUp and have the
// handlers see it.
struct FsFixture : ::testing::Test {
  stdfs::path dir;
  std::shared_ptr<bridge::FsScope> scope =
      std::make_shared<bridge::FsScope>(std::vector<std::string>{}, std::vector<std::string>{});
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();
  Inline executor;
  std::map<std::string, bridge::Handler> handlers;
  FolderEnvironment folders;

  void SetUp() override {
    // The test name and process id keep tests that run at the same time out of each other's
    // folders.
    dir = stdfs::temp_directory_path() /
          ("velumo-fs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left.
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    // Needs the folder to exist, so it follows the creation. It resolves links in the temporary
    // path, so the paths built by at() start from the folder's real location.
    dir = stdfs::canonical(dir);
    // Only HOME has a value, and it is the test folder; a path relative to the home folder
    // therefore lands in `dir`.
    folders.env = [this](const std::string& name) -> std::optional<std::string> {
      if (name == "HOME") return dir.string();
      return std::nullopt;
    };
    folders.read_file = [](const std::string&) { return std::optional<std::string>{}; };
    folders.identifier = "cz.qov.velumo";
    folders.temp_dir = "/tmp";
    FsService service(scope, folders, executor);
    // The handlers are kept and called after `service` is destroyed at the end of SetUp, so they
    // must not refer back to it. The scope and the executor are fixture members and live on.
    for (auto& [name, handler] : service.handlers()) handlers[name] = handler;
  }
  void TearDown() override { stdfs::remove_all(dir); }

  std::string at(const std::string& name) const { return (dir / name).string(); }

  // Calls an operation; answers {ok, JSON text or error}.
  std::pair<bool, std::string> invoke(bridge::InvokeRequest request) {
    // One table serves all calls of a test, so a handle returned by one operation can be found by
    // the next.
    request.resources = resources;
    // This text remains if the handler returns without answering, which makes the comparison fail
    // with a clear message.
    std::pair<bool, std::string> answer{false, "<no answer>"};
    // The handler is looked up before the arguments are evaluated, so reading request.operation
    // and moving the request in one expression is in order. An unregistered name throws from at().
    handlers.at(request.operation)(std::move(request), bridge::Responder([&answer](bool ok, std::string payload) {
                                     answer = {ok, std::move(payload)};
                                   }));
    return answer;
  }
  // Sends the bytes as a raw body with path and options as headers. An empty optional leaves that
  // header out; the default text "undefined" is read as default options.
  std::pair<bool, std::string> write(std::optional<std::string> path_header, std::string bytes,
                                     std::optional<std::string> options = "undefined") {
    bridge::InvokeRequest r;
    r.operation = "writeBinaryFile";
    if (path_header) r.headers["path"] = *path_header;
    if (options) r.headers["options"] = *options;
    r.raw_body = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return invoke(std::move(r));
  }
  // Sends JSON arguments only, with neither headers nor a raw body.
  std::pair<bool, std::string> call(const std::string& op, json args) {
    bridge::InvokeRequest r;
    r.operation = op;
    r.args = std::move(args);
    return invoke(std::move(r));
  }
  static std::pair<bool, std::string> error(const std::string& text) { return {false, text}; }
};

// An operation that succeeds without a result answers with JSON null.
const std::pair<bool, std::string> kDone{true, "null"};

TEST_F(FsFixture, OnlyThePickedFileIsWritable) {
  // Read as a pattern, "a[1].png" would match "a1.png" and not itself. The grant must take the
  // brackets literally, so the first write passes and the one to "a1.png" is refused.
  scope->grant(at("a[1].png"));
  EXPECT_EQ(write(encode(at("a[1].png")), "PNG"), kDone);
  EXPECT_EQ(read(at("a[1].png")), "PNG");
  EXPECT_EQ(write(encode(at("a1.png")), "x"), error("forbidden path: " + at("a1.png")));
  EXPECT_EQ(write(encode(at("b.png")), "x"), error("forbidden path: " + at("b.png")));
  // A refusal must come before the file is opened, since opening would already create it.
  EXPECT_FALSE(stdfs::exists(at("a1.png")));
  EXPECT_FALSE(stdfs::exists(at("b.png")));
}

TEST_F(FsFixture, ForbiddenPatternsWinOverGrants) {
  // The allow list admits everything and the file is granted as well, so only the deny pattern can
  // cause the refusal. The handlers are bound to the fixture's scope, hence the direct call to
  // write_binary_file below.
  auto guarded = std::make_shared<bridge::FsScope>(std::vector<std::string>{"**"}, std::vector<std::string>{dir.string() + "/*.key"});
  guarded->grant(at("x.key"));
  bridge::InvokeRequest r;
  r.headers = {{"path", encode(at("x.key"))}};
  r.raw_body = std::vector<std::uint8_t>{1};
  auto result = write_binary_file(r, *guarded, folders);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "forbidden path: " + at("x.key"));
}

TEST_F(FsFixture, EveryRefusalHasItsText) {
  scope->grant(at("ok.png"));
  const std::string unsafe(kUnsafePath);
  EXPECT_EQ(write(std::nullopt, "x"), error("missing file path"));
  // The bytes FF and FE cannot occur in UTF-8.
  EXPECT_EQ(write("%FF%FE", "x"), error("path is not a valid UTF-8"));
  EXPECT_EQ(write(encode("https://example.com/a.png"), "x"), error("URL is not a valid path"));
  // This path would normalise to the granted ok.png, yet the ".." segment alone gets it refused.
  EXPECT_EQ(write(encode(dir.string() + "/sub/../ok.png"), "x"), error(unsafe));
  // Without a base folder a relative path is not completed, and the error names it as given.
  EXPECT_EQ(write(encode("relative.png"), "x"), error("forbidden path: relative.png"));

  // A body that is neither bytes nor a JSON array; the file is left untouched.
  std::ofstream(at("ok.png")) << "old";
  bridge::InvokeRequest r;
  r.operation = "writeBinaryFile";
  r.headers = {{"path", encode(at("ok.png"))}};
  r.args = {{"data", 1}};
  EXPECT_EQ(invoke(std::move(r)), error("unexpected invoke body"));
  // Opening with truncation would have emptied the file, so the old text shows that the body is
  // checked first.
  EXPECT_EQ(read(at("ok.png")), "old");

  // Open and write failures carry the system's text.
  stdfs::create_directory(at("folder.png"));
  scope->grant(at("folder.png"));
  EXPECT_EQ(write(encode(at("folder.png")), "x"),
            error("failed to open file at path: " + at("folder.png") + " with error: Is a directory"));
  // This device can be opened, but each write to it fails for lack of space, which reaches the
  // write error instead of the open error.
  scope->grant("/dev/full");
  EXPECT_EQ(write(encode("/dev/full"), "x"),
            error("failed to write bytes to file at path: /dev/full with error: No space left on device"));
}

TEST_F(FsFixture, OptionsDecideTheOpenFlags) {
  scope->grant(at("f.bin"));
  const std::string path = encode(at("f.bin"));
  EXPECT_EQ(write(path, "0123456789"), kDone);  // created
  EXPECT_EQ(write(path, "abc"), kDone);         // truncated first
  EXPECT_EQ(read(at("f.bin")), "abc");
  // Appending keeps the three bytes already there: "abc" and "de" give "abcde".
  EXPECT_EQ(write(path, "de", R"({"append":true})"), kDone);
  EXPECT_EQ(read(at("f.bin")), "abcde");
  // The file exists, so both calls fail at the open, one checked for its result and the other for
  // its text. The contents below must be unchanged, so nothing was truncated on the way.
  EXPECT_EQ(write(path, "zz", R"({"createNew":true})").first, false);
  EXPECT_TRUE(write(path, "zz", R"({"createNew":true})").second.starts_with("failed to open file at path: " + at("f.bin") + " with error: File exists"));
  EXPECT_EQ(read(at("f.bin")), "abcde");

  scope->grant(at("new.bin"));
  EXPECT_EQ(write(encode(at("new.bin")), "x", R"({"create":false})"),
            error("failed to open file at path: " + at("new.bin") + " with error: No such file or directory"));
  // 384 is 0600 in octal. The name is still free because the call before it was told not to create
  // the file.
  EXPECT_EQ(write(encode(at("new.bin")), "x", R"({"createNew":true,"mode":384})"), kDone);
  struct stat st {};
  ASSERT_EQ(::stat(at("new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A "mode" option gives permission bits only: a page never creates a setuid or setgid
// program, nor a sticky folder.
TEST_F(FsFixture, ModeOptionKeepsOnlyPermissionBits) {
  // The kernel takes the umask bits off the requested mode, so the expected values hold only under
  // a known mask: 0777 becomes 0755 under 022.
  const mode_t old_umask = ::umask(022);
  struct Case {
    const char* what;
    std::function<std::pair<bool, std::string>(const std::string& path)> make;
    mode_t expected;
  };
  // JSON has no octal numbers, so the header cases give the mode in decimal. 2541 is 04755, of
  // which 0755 is kept; 4095 is 07777, which is cut to 0777 and then becomes 0755 under the mask.
  const std::vector<Case> cases = {
      {"writeBinaryFile setuid", [&](const std::string& p) { return write(encode(p), "x", R"({"mode":2541})"); }, 0755},
      {"writeBinaryFile setgid+sticky", [&](const std::string& p) { return write(encode(p), "x", R"({"mode":1535})"); }, 0755},
      {"writeBinaryFile all", [&](const std::string& p) { return write(encode(p), "x", R"({"mode":4095})"); }, 0755},
      {"openFile setuid+setgid",
       [&](const std::string& p) { return call("openFile", {{"path", p}, {"options", {{"create", true}, {"mode", 03700}}}}); }, 0700},
      {"mkdir sticky", [&](const std::string& p) { return call("mkdir", {{"path", p}, {"options", {{"mode", 01777}}}}); }, 0755},
      {"mkdir recursive setgid",
       [&](const std::string& p) { return call("mkdir", {{"path", p}, {"options", {{"mode", 02750}, {"recursive", true}}}}); }, 0750},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case needs a name of its own, because a mode applies only when the file or folder is
    // created.
    const std::string path = at("moded-" + std::to_string(n++));
    scope->grant(path);
    const auto result = c.make(path);
    EXPECT_TRUE(result.first) << c.what << ": " << result.second;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.what;
    // Compares the setuid, setgid and sticky bits as well; a mask of 0777 would hide them.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
  }
  ::umask(old_umask);
}

TEST_F(FsFixture, OptionsAreReadOnlyFromPlainJsonObjects) {
  WriteOptions defaults;
  WriteOptions append;
  append.append = true;
  // Options are taken as a whole or not at all: where one known field cannot be used, as in the
  // "baseDir":99 case, the valid "append" beside it is dropped too and the result equals the
  // defaults.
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
  // 21 selects the home folder and 420 is 0644 in octal. `create` and `createNew` are reported as
  // given, even though they seem to disagree.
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
  // Whole numbers from zero up are reduced modulo 256, so 256 gives 0 and 257 gives 1. The
  // elements -1, 1.5, "x" and null are skipped, which leaves five bytes from nine elements.
  r.args = json::array({0, 255, 256, 257, -1, 1.5, "x", nullptr, 65});
  EXPECT_EQ(invoke(std::move(r)), kDone);
  // The explicit length keeps the zero bytes in the string. The literal is split because "\x01A"
  // would be read as the single byte 1A.
  EXPECT_EQ(read(at("pic.png")), std::string("\x00\xff\x00\x01" "A", 5));

  // 12 selects the temporary folder, so the same relative name becomes another path, which the
  // grant under the home folder does not cover.
  EXPECT_EQ(write("pic.png", "x", R"({"baseDir":12})"), error("forbidden path: /tmp/pic.png"));
}

TEST_F(FsFixture, ReadingOperationsUnderTheScope) {
  std::ofstream(at("t.txt")) << "první\r\ndruhý\n";
  // Even the question whether a file exists needs a grant, so a refusal does not reveal the
  // answer.
  EXPECT_EQ(call("exists", {{"path", at("t.txt")}}), error("forbidden path: " + at("t.txt")));
  EXPECT_EQ(call("readTextFile", {{"path", at("t.txt")}}), error("forbidden path: " + at("t.txt")));
  EXPECT_EQ(call("readDir", {{"path", dir.string()}}), error("forbidden path: " + dir.string()));
  EXPECT_EQ(call("readFile", json::object()), error("command readFile missing required key path"));

  scope->grant(at("t.txt"));
  scope->grant(at("gone.txt"));
  EXPECT_EQ(call("exists", {{"path", at("t.txt")}}), std::make_pair(true, std::string("true")));
  // A granted file that is absent is a normal "false", while reading it, further down, is an
  // error.
  EXPECT_EQ(call("exists", {{"path", at("gone.txt")}}), std::make_pair(true, std::string("false")));
  // The text comes back with its line ends as they are in the file, "\r\n" included; the line
  // reader below strips them.
  EXPECT_EQ(call("readTextFile", {{"path", at("t.txt")}}), std::make_pair(true, json("první\r\ndruhý\n").dump()));
  // readFile answers with a JSON array of byte values: 112, 114 and 118 are "p", "r" and "v". A
  // file URL reaches the same grant as the plain path.
  EXPECT_EQ(call("readFile", {{"path", "file://" + at("t.txt")}}).second.substr(0, 12), "[112,114,118");
  EXPECT_EQ(call("readTextFile", {{"path", at("gone.txt")}}),
            error("failed to open file at path: " + at("gone.txt") + " with error: No such file or directory"));

  // The returned id stands for a reader that keeps its position between calls. Each call gives one
  // line without its line end, then null once the file is used up.
  auto rid = call("readTextFileLines", {{"path", at("t.txt")}});
  ASSERT_TRUE(rid.first) << rid.second;
  const json handle = json::parse(rid.second);
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", handle}}).second, json("první").dump());
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", handle}}).second, json("druhý").dump());
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", handle}}).second, "null");
  EXPECT_EQ(call("readTextFileLinesNext", {{"rid", 999}}), error("The resource id 999 is invalid."));
}

TEST_F(FsFixture, FoldersAndOpenFiles) {
  const std::string made = at("made/deep");
  EXPECT_EQ(call("mkdir", {{"path", made}, {"options", {{"recursive", true}}}}), error("forbidden path: " + made));
  scope->grant(made);
  // The scope now admits the folder, so this failure comes from the system: without "recursive"
  // the parent must exist.
  EXPECT_EQ(call("mkdir", {{"path", made}}),
            error("failed to create directory at path: " + made + " with error: No such file or directory"));
  // Every folder made on the way must be in the scope too.
  EXPECT_EQ(call("mkdir", {{"path", made}, {"options", {{"recursive", true}}}}), error("forbidden path: " + at("made")));
  // The refusal comes before any folder is made, so no partial tree is left behind.
  EXPECT_FALSE(stdfs::exists(at("made")));
  scope->grant(at("made"));
  EXPECT_EQ(call("mkdir", {{"path", made}, {"options", {{"recursive", true}}}}), kDone);
  EXPECT_TRUE(stdfs::is_directory(made));
  EXPECT_EQ(call("readDir", {{"path", made}}).second, "[]");

  scope->grant(at("log.txt"));
  // Unlike writeBinaryFile, openFile does not create a file by default.
  EXPECT_EQ(call("openFile", {{"path", at("log.txt")}}),
            error("failed to open file at path: " + at("log.txt") + " with error: No such file or directory"));
  auto opened = call("openFile", {{"path", at("log.txt")}, {"options", {{"create", true}, {"append", true}}}});
  ASSERT_TRUE(opened.first) << opened.second;
  const json rid = json::parse(opened.second);
  // 104 and 105 are "hi", and the answer is the number of bytes written.
  EXPECT_EQ(call("writeFile", {{"rid", rid}, {"data", {104, 105}}}), std::make_pair(true, std::string("2")));
  // The same operation also takes a raw body; the handle then travels in a header instead of the
  // arguments.
  bridge::InvokeRequest raw;
  raw.operation = "writeFile";
  raw.headers = {{"rid", rid.dump()}};
  raw.raw_body = std::vector<std::uint8_t>{'!'};
  EXPECT_EQ(invoke(std::move(raw)), std::make_pair(true, std::string("1")));
  EXPECT_EQ(read(at("log.txt")), "hi!");
  // A value over 255 is refused here, whereas writeBinaryFile reduces it modulo 256.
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
  const std::string rid = opened.second;
  auto raw = [&](const std::string& header) {
    bridge::InvokeRequest request;
    request.operation = "writeFile";
    request.headers = {{"rid", header}};
    request.raw_body = std::vector<std::uint8_t>{'x'};
    return invoke(std::move(request));
  };
  EXPECT_EQ(raw(rid), std::make_pair(true, std::string("1")));
  EXPECT_EQ(raw("+" + rid), std::make_pair(true, std::string("1")));
  // 4294967296 is two to the power of 32, one more than a u32 can hold. The other values add a
  // space, a letter or a minus sign, or have no digits.
  for (const std::string bad : {std::string(" ") + rid, rid + "x", "-" + rid, std::string("4294967296"), std::string(""),
                                std::string("+")})
    EXPECT_EQ(raw(bad), error("invalid args `rid` for command `writeFile`: invalid value: " + bad + ", expected u32"))
        << bad;
  // Two accepted calls wrote one byte each through the same handle, so a third "x" would mean that
  // a bad header got through.
  EXPECT_EQ(read(at("raw.txt")), "xx");
}

// A file URL with encoded separators reaches nothing outside the scope: "x%2fdeep%2f..%2f..%2fgranted"
// once looked like one segment, passed the ".." test and was normalised onto the granted
// file, while mkdir created x/deep beside it.
TEST_F(FsFixture, EncodedSeparatorsInFileUrlsAreRefused) {
  stdfs::create_directory(at("granted"));
  std::ofstream(at("granted/pic.png")) << "PNG";
  scope->grant(at("granted/pic.png"));
  const std::string url = "file://" + dir.string() + "/x%2fdeep%2f..%2f..%2fgranted/pic.png";
  // The plain URL leads to the granted file, so its two cases show that the refusals come from the
  // encoded separators and not from file URLs as such.
  const std::string plain = "file://" + dir.string() + "/granted/pic.png";
  const auto refused = error("URL is not a valid path");
  struct Case {
    std::string operation;
    json args;
    std::pair<bool, std::string> expected;
  };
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
  // Encoding the URL turns "%2f" into "%252f"; decoding the header once restores "%2f", so this
  // operation meets the same URL as the others.
  EXPECT_EQ(write(encode(url), "x"), refused);
  EXPECT_FALSE(stdfs::exists(at("x")));
  EXPECT_FALSE(stdfs::exists(at("x/deep")));
  EXPECT_EQ(read(at("granted/pic.png")), "PNG");
}

// Another local process swaps the granted file for a link to a file outside the scope,
// over and over, while the page writes, opens and reads it: no write lands outside, no
// read returns the outside file, and the writes that are not refused reach the granted
// file.
TEST_F(FsFixture, ALinkSwappedInAfterTheScopeTestIsNotFollowed) {
  stdfs::create_directory(at("shared"));
  stdfs::create_directory(at("home"));
  const std::string granted = at("shared/pic.png");
  const std::string outside = at("home/secret.txt");
  const std::string folder = at("shared/folder");
  std::ofstream(outside) << "secret";
  std::ofstream(granted) << "start";
  scope->grant(granted);
  // Both the folder and "made" are granted, so the recursive mkdir below passes the scope by name,
  // and only the handling of links decides where it lands.
  scope->grant(folder);
  scope->grant(folder + "/made");
  stdfs::create_directory(folder);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Renames are atomic: the name is always either the file or the link.
    const std::string link = at("shared/.link"), file = at("shared/.file"), dir_link = at("shared/.dirlink"),
                      real_dir = at("shared/.dir");
    // Each round makes the link and the file anew, since renaming them uses them up. The folder is
    // moved aside, replaced by a link, and moved back once the link is removed, so that the next
    // round can repeat the swap.
    for (std::uint64_t i = 0; !stop; ++i) {
      ::symlink(outside.c_str(), link.c_str());
      ::rename(link.c_str(), granted.c_str());
      std::ofstream(file) << "file";
      ::rename(file.c_str(), granted.c_str());
      // The granted folder, swapped for a link to the home folder.
      ::symlink(at("home").c_str(), dir_link.c_str());
      ::rename(folder.c_str(), real_dir.c_str());
      ::rename(dir_link.c_str(), folder.c_str());
      ::unlink(folder.c_str());
      ::rename(real_dir.c_str(), folder.c_str());
    }
  });
  int written = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const auto w = write(encode(granted), "PAGE");
    (w.first ? written : refused) += 1;
    if (!w.first) {
      // The link may be noticed by the scope test or only at the open, so either text is a valid
      // refusal.
      EXPECT_TRUE(w.second == "forbidden path: " + granted ||
                  w.second.starts_with("failed to open file at path: " + granted + " with error: "))
          << w.second;
    }
    auto opened = call("openFile", {{"path", granted}, {"options", {{"append", true}}}});
    if (opened.first) {
      // An open handle stays with its file when the name is swapped, so this write must succeed
      // whatever the other thread does.
      EXPECT_EQ(call("writeFile", {{"rid", json::parse(opened.second)}, {"data", {33}}}).first, true);
    }
    const auto r = call("readTextFile", {{"path", granted}});
    // The answer is JSON text, so the outside file would show as "secret" in quotes. Other
    // contents and errors are accepted, because they depend on timing.
    EXPECT_NE(r.second, R"("secret")");
    // The result is ignored, since it varies with the swaps; the check for "home/made" after the
    // loop tells whether a folder was made outside.
    call("mkdir", {{"path", folder + "/made"}, {"options", {{"recursive", true}}}});
    const auto listing = call("readDir", {{"path", folder}});
    EXPECT_EQ(listing.second.find("secret.txt"), std::string::npos) << listing.second;
  }
  stop = true;
  // The swapping has to end before the final checks, and a thread must be joined before its object
  // is destroyed.
  swapper.join();
  EXPECT_EQ(read(outside), "secret");
  EXPECT_FALSE(stdfs::exists(at("home/made")));
  // If every write had been refused, the checks above would pass without showing that the granted
  // file can still be written.
  EXPECT_GT(written, 0);
  std::cout << written << " of 3000 writes done, " << refused << " refused while the link was in place\n";
}

}  // namespace
}  // namespace velumo::fs
