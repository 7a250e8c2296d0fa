// The save and open dialogs' logic: reading the options, splitting the default path,
// file types, the default extension, and the grants that a chosen file leaves behind.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "bridge/fs_scope.h"
#include "services/dialog/dialog_service.h"
#include "services/dialog/file_dialog.h"
#include "support/fake_dialogs.h"
#include "support/recording_responder.h"

namespace velumo::dialog {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Answer;
using test::FakeDialogs;

// Owns one real folder for the length of a test and deletes it with its contents at the end of the
// scope. Hand it on by reference: a copy would hold the same path, and its destructor would remove
// the folder under the original.
class TempDir {
 public:
  TempDir() {
    // The object's address keeps the names apart when two of these are alive in one process.
    path_ = fs::temp_directory_path() / ("velumo-dialog-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path_);
    // Canonicalising comes after the creation, since fs::canonical throws on a path that does not
    // exist. It resolves symlinks in the temporary path, so the tests can compare the texts of
    // folders directly.
    path_ = fs::canonical(path_);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the whole test run.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // An empty rest gives the folder without a trailing separator; path_ / "" would add one and
  // break the text comparisons. The rest is joined as written, so "./a" keeps its dot segment.
  std::string str(const std::string& rest = "") const { return rest.empty() ? path_.string() : (path_ / rest).string(); }

 private:
  fs::path path_;
};

// The split gives a folder and a file name, either of which may be absent. The result depends on
// the disk as well as the text, hence the real folder and file made first.
TEST(SplitDefaultPath, FoldersNamesAndMissingParts) {
  TempDir dir;
  fs::create_directories(dir.path() / "pics");
  std::ofstream(dir.path() / "old.png") << "x";
  const std::string d = dir.str();
  struct Case {
    std::string path;
    DefaultPathSplit expected;
  };
  // An existing folder goes whole into the folder part. Otherwise the last component is the name
  // and what precedes it the folder, whether or not that exists. Relative paths stay relative:
  // sub/x.png gives sub and x.png, and an empty path gives neither part.
  const std::vector<Case> cases = {
      {d, {d, std::nullopt}},                                  // existing folder: no name
      {d + "/pics/", {d + "/pics", std::nullopt}},             // trailing separator
      {d + "/b.png", {d, "b.png"}},                            // folder exists, file does not
      {d + "/old.png", {d, "old.png"}},                        // existing file
      {d + "\\pics\\c.png", {d + "/pics", "c.png"}},           // backslashes separate too
      {d + "//pics/./c.png", {d + "/pics", "c.png"}},          // rebuilt from components
      {d + "/missing/x.png", {d + "/missing", "x.png"}},       // parent need not exist
      {"velumo-surely-absent-name.png", {std::nullopt, "velumo-surely-absent-name.png"}},  // bare name
      {"sub/x.png", {"sub", "x.png"}},
      {"/", {"/", std::nullopt}},                              // a bare root
      {d + "/..", {d + "/..", std::nullopt}},                  // no last name
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_default_path(c.path), c.expected) << c.path;
}

// Each filter becomes one entry whose extensions are joined by semicolons, so jpg and jpeg give
// "*.jpg;*.jpeg". The default extension is the first one of the first filter.
TEST(FileTypes, PatternsNamesAndDefaultExtension) {
  std::vector<Filter> png{{"PNG obrázek", {"png"}}};
  std::vector<Filter> two{{"JPEG", {"jpg", "jpeg"}}, {"Vše", {}}};
  auto types = file_types(two);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].name, "JPEG");
  EXPECT_EQ(types[0].pattern, "*.jpg;*.jpeg");
  // A filter that lists no extensions keeps its entry with an empty pattern; it is not turned into
  // "*.*".
  EXPECT_EQ(types[1].pattern, "");
  types = file_types(png);
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].name, "PNG obrázek");
  EXPECT_EQ(types[0].pattern, "*.png");
  // With no filters at all there is still one entry, so the list handed to the dialog is not
  // empty.
  types = file_types({});
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].name, "All Files");
  EXPECT_EQ(types[0].pattern, "*.*");

  EXPECT_EQ(default_extension(png), "png");
  EXPECT_EQ(default_extension(two), "jpg");
  EXPECT_EQ(default_extension({}), std::nullopt);
  EXPECT_EQ(default_extension({{"Bez přípon", {}}, {"PNG", {"png"}}}), std::nullopt);  // only the first filter counts
}

TEST(FileTypes, DefaultExtensionOnlyForNamesWithoutOne) {
  // Only a dot after the first character of the last component counts. "foto." therefore already
  // has an extension, though an empty one, and stays as it is, while the leading dot of ".hidden"
  // is part of the name and png is added.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/foto", "/tmp/foto.png"},
      {"/tmp/foto.jpg", "/tmp/foto.jpg"},
      {"/tmp/foto.", "/tmp/foto."},
      {"/tmp/.hidden", "/tmp/.hidden.png"},
      {"/tmp.d/foto", "/tmp.d/foto.png"},  // a dot in the folder is no extension
      {"foto", "foto.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::with_default_extension(in, "png"), out) << in;
  // An empty default adds nothing, not even the dot.
  EXPECT_EQ(platform::with_default_extension("/tmp/foto", ""), "/tmp/foto");
}

TEST(FileDialogOptions, ReadsFieldsAndRefusesBadShapes) {
  // The operation's name travels with the call because the error texts below quote it.
  auto read = [](json args) { return read_file_dialog_options(test::call("showSaveDialog", std::move(args))); };
  // The key "unknown" has to be ignored, not refused.
  auto ok = read({{"options",
                   {{"title", "T"},
                    {"defaultPath", "a.png"},
                    {"canCreateDirectories", false},
                    {"filters", {{{"name", "PNG obrázek"}, {"extensions", {"png"}}}}},
                    {"unknown", 1}}}});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->title, "T");
  EXPECT_EQ(ok->default_path, "a.png");
  EXPECT_EQ(ok->can_create_directories, false);
  ASSERT_EQ(ok->filters.size(), 1u);
  EXPECT_EQ(ok->filters[0].extensions, std::vector<std::string>{"png"});

  // An empty options object is valid and leaves the fields unset. Leaving out the options key
  // itself is an error, as the first bad case shows.
  auto empty = read({{"options", json::object()}});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->title);
  EXPECT_TRUE(empty->filters.empty());

  // An error anywhere inside the options, even in a nested filter, is reported against `options`
  // as a whole. Only the missing key has a text of its own.
  const std::string prefix = "invalid args `options` for command `showSaveDialog`: ";
  // The braces matter: {{"name", "x"}} is read by the JSON library as an object, which gives the
  // "expected a sequence" case, so lists of one filter are spelled with json::array.
  const std::vector<std::pair<json, std::string>> bad = {
      {json::object(), "command showSaveDialog missing required key options"},
      {{{"options", "x"}}, prefix + "invalid type: string \"x\", expected a map"},
      {{{"options", {{"title", 5}}}}, prefix + "invalid type: integer `5`, expected a string"},
      {{{"options", {{"filters", {{"name", "x"}}}}}}, prefix + "invalid type: map, expected a sequence"},
      {{{"options", {{"filters", json::array({{{"name", "x"}}})}}}}, prefix + "missing field `extensions`"},
      {{{"options", {{"filters", json::array({{{"extensions", json::array()}}})}}}}, prefix + "missing field `name`"},
      {{{"options", {{"filters", json::array({{{"name", "x"}, {"extensions", {1}}}})}}}},
       prefix + "invalid type: integer `1`, expected a string"},
      {{{"options", {{"canCreateDirectories", "yes"}}}}, prefix + "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [args, text] : bad) {
    auto r = read(args);
    // Stops the test before error() is read from a result that has none.
    ASSERT_FALSE(r) << args.dump();
    EXPECT_EQ(r.error().message, text) << args.dump();
  }
}

// The service with a scripted dialog and a scope that admits nothing on its own.
struct SaveFixture : ::testing::Test {
  TempDir dir;
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  // Shared with the service, so a test sees here the grants that a chosen file adds.
  std::shared_ptr<bridge::FsScope> scope = std::make_shared<bridge::FsScope>(std::vector<std::string>{},
                                                                              std::vector<std::string>{});
  // Declared last because members are initialised in order of declaration and this one takes the
  // dialogs and the scope.
  DialogService service{dialogs, scope, "Velumo"};

  // Runs one save request and returns its reply. The reply is recorded in a local, so it has to
  // arrive before invoke returns; a later one would come too late to be seen.
  Answer save(json options) {
    Answer answer;
    test::invoke(service.handlers(), test::call("showSaveDialog", {{"options", std::move(options)}}), test::recording(answer));
    return answer;
  }
};

TEST_F(SaveFixture, TheRequestReachesTheDialog) {
  // An empty list of paths scripts a cancelled dialog. It is queued before the call, which takes
  // its answer from there.
  dialogs->file_answers.push_back({});
  auto answer = save({{"defaultPath", dir.str("obrazek.png")}, {"filters", {{{"name", "PNG obrázek"}, {"extensions", {"png"}}}}}});
  ASSERT_EQ(dialogs->file_requests.size(), 1u);
  const auto& r = dialogs->file_requests[0];
  EXPECT_EQ(r.mode, platform::FileDialogRequest::Mode::Save);
  EXPECT_EQ(r.title, std::nullopt);
  // The folder exists and obrazek.png does not, so the default path is split between the start
  // folder and the file name.
  EXPECT_EQ(r.start_folder, dir.str());
  EXPECT_EQ(r.file_name, "obrazek.png");
  EXPECT_EQ(r.default_extension, "png");
  ASSERT_EQ(r.file_types.size(), 1u);
  EXPECT_EQ(r.file_types[0].pattern, "*.png");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, "null");
}

// Cancelling is a success with a null payload, not an error, so the page has to tell it apart by
// the value.
TEST_F(SaveFixture, CancelAnswersNullAndGrantsNothing) {
  dialogs->file_answers.push_back({});
  auto answer = save(json::object());
  EXPECT_TRUE(answer.answered);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, "null");
  EXPECT_FALSE(scope->is_allowed(dir.str("a.png")));
}

TEST_F(SaveFixture, ThePickedFileAloneBecomesWritable) {
  // Read as a glob pattern, this name would match a1.png and miss the file actually picked.
  dialogs->file_answers.push_back({dir.str("a[1].png")});
  auto answer = save(json::object());
  ASSERT_TRUE(answer.ok) << answer.payload;
  // The payload is JSON text, so the expected path is dumped too and gets the same quotes and
  // escapes.
  EXPECT_EQ(answer.payload, json(dir.str("a[1].png")).dump());
  EXPECT_TRUE(scope->is_allowed(dir.str("a[1].png")));
  EXPECT_TRUE(scope->is_allowed(dir.str("./a[1].png")));
  EXPECT_FALSE(scope->is_allowed(dir.str("a1.png")));   // brackets are literal, not a class
  EXPECT_FALSE(scope->is_allowed(dir.str("b.png")));    // a file beside the picked one
  EXPECT_FALSE(scope->is_allowed(dir.str()));           // nor its folder
  EXPECT_FALSE(scope->is_allowed(dir.str("a[1].png/x")));
}

// p.png does not exist yet, as is usual for a save, so only its folder can be resolved through the
// link. Both spellings must then lead to the same grant.
TEST_F(SaveFixture, AGrantFollowsTheCanonicalFolder) {
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  dialogs->file_answers.push_back({dir.str("link/p.png")});
  ASSERT_TRUE(save(json::object()).ok);
  EXPECT_TRUE(scope->is_allowed(dir.str("real/p.png")));
  EXPECT_TRUE(scope->is_allowed(dir.str("link/p.png")));
}

// The grant has to be made for the final path, after the extension is added. Granting "foto" would
// leave the page unable to write the "foto.png" it was told about.
TEST_F(SaveFixture, TheDefaultExtensionIsAddedWhenTheDialogDidNot) {
  dialogs->file_answers.push_back({dir.str("foto")});
  auto answer = save({{"filters", {{{"name", "PNG obrázek"}, {"extensions", {"png"}}}}}});
  EXPECT_EQ(answer.payload, json(dir.str("foto.png")).dump());
  EXPECT_TRUE(scope->is_allowed(dir.str("foto.png")));
  EXPECT_FALSE(scope->is_allowed(dir.str("foto")));
}

TEST_F(SaveFixture, ABadRequestIsRefusedBeforeAnyDialog) {
  // The options are a string here, so reading them fails and no request may reach the fake.
  auto answer = save("x");
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(dialogs->file_requests.empty());
}

TEST_F(SaveFixture, OpenAnswersOneOrSeveralPathsAndGrantsThem) {
  // Two paths come back as a JSON array, and each of them is granted.
  dialogs->file_answers.push_back({dir.str("x.txt"), dir.str("y.txt")});
  Answer answer;
  test::invoke(service.handlers(), test::call("showOpenDialog", {{"options", {{"multiple", true}}}}), test::recording(answer));
  EXPECT_EQ(answer.payload, json({dir.str("x.txt"), dir.str("y.txt")}).dump());
  EXPECT_TRUE(scope->is_allowed(dir.str("y.txt")));
  EXPECT_EQ(dialogs->file_requests.back().mode, platform::FileDialogRequest::Mode::Open);
  EXPECT_EQ(dialogs->file_requests.back().default_extension, std::nullopt);

  // Without `multiple` the answer is the bare path, not an array of one. The recorder is reused,
  // so the new payload replaces the old one.
  dialogs->file_answers.push_back({dir.str("z.txt")});
  test::invoke(service.handlers(), test::call("showOpenDialog", {{"options", json::object()}}), test::recording(answer));
  EXPECT_EQ(answer.payload, json(dir.str("z.txt")).dump());
}

}  // namespace
}  // namespace velumo::dialog
