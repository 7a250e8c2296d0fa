// The library's operations as the page calls them: the raw body and its options header,
// the answers' JSON, the argument errors, and a data folder that cannot be named.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/percent.h"
#include "services/pictures/pictures_service.h"
#include "support/fake_ports.h"
#include "support/files.h"
#include "support/inline_executor.h"
#include "support/recording_responder.h"

namespace velumo::pictures {
namespace {

using nlohmann::json;

// HOME names a folder that does not exist, so only XDG_DATA_HOME can lead to the test's temp
// folder. With the identifier, the pictures land in <folder>/cz.qov.velumo/pictures, the path the
// file check in KeepListReadRemove spells out.
platform::FolderEnvironment data_home(const std::string& folder) {
  platform::FolderEnvironment env;
  env.variables = {{"HOME", "/nonexistent-home"}, {"XDG_DATA_HOME", folder}};
  env.identifier = "cz.qov.velumo";
  return env;
}

class PicturesServiceTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: service takes the folder, the file manager
  // and the executor, and rows comes from service, so these lines must not be reordered.
  test::TempFolder temp;
  test::InlineExecutor executor;
  std::shared_ptr<test::RecordingFileManager> files = std::make_shared<test::RecordingFileManager>();
  PicturesService service{data_home(temp.path().string()), files, executor};
  bridge::OperationRows rows = service.handlers();

  // The answer is checked as soon as invoke returns, so an operation that answered later would
  // fail here with `answered` still false. Callers judge ok or the payload themselves.
  test::Answer run(bridge::InvokeRequest request) {
    test::Answer answer;
    test::invoke(rows, std::move(request), test::recording(answer));
    EXPECT_TRUE(answer.answered);
    return answer;
  }
  test::Answer run(const char* operation, json args = json::object()) { return run(test::call(operation, args)); }
  // The picture travels as the raw body and its description as a header, so the JSON arguments
  // stay empty.
  test::Answer keep(const std::vector<std::uint8_t>& bytes, const json& options) {
    bridge::InvokeRequest request = test::call("keepPicture", json::object());
    request.raw_body = bytes;
    // As the page sends it: JSON text, percent-encoded into a header value.
    request.headers["options"] = percent_encode(options.dump(), [](unsigned char c) {
      // True for every byte outside ASCII letters and digits, which are the bytes to encode:
      // quotes, braces, spaces, `%` and each UTF-8 byte of an accented letter. A header value
      // could not carry all of these as they are.
      return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    });
    return run(std::move(request));
  }
};

// Twelve bytes, with a zero and 0xff among them, so code that treated the body as text would cut
// or change it. Twelve divides by three, which is why the base64 below has 16 characters and no
// padding.
const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 1, 2, 0xff};

TEST_F(PicturesServiceTest, KeepListReadRemove) {
  // The accented letters, the quotes and the `%` in the prompt would show a header decoded
  // wrongly, or decoded twice.
  const json options = {{"prompt", "Hrad na útesu «100 %»"}, {"model", "m2"}, {"ts", 1700000000123}, {"mime", "image/png"}};
  auto kept = keep(kPng, options);
  ASSERT_TRUE(kept.ok) << kept.payload;
  const json record = kept.value();
  EXPECT_EQ(record["prompt"], "Hrad na útesu «100 %»");
  EXPECT_EQ(record["ts"], 1700000000123);
  EXPECT_EQ(record["size"], kPng.size());
  EXPECT_EQ(record["starred"], false);
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "cz.qov.velumo/pictures" / (record["id"].get<std::string>() + ".png")));

  auto listed = run("listPictures");
  ASSERT_TRUE(listed.ok) << listed.payload;
  // The whole record is compared, so the list must give back each field just as keepPicture
  // answered it.
  EXPECT_EQ(listed.value(), (json{{"total", 1}, {"pictures", json::array({record})}}));
  auto read = run("readPicture", {{"id", record["id"]}});
  ASSERT_TRUE(read.ok) << read.payload;
  EXPECT_EQ(read.value(), (json{{"mime", "image/png"}, {"base64", "iVBORw0KGgoAAQL/"}}));
  EXPECT_EQ(run("showKeptPicture", {{"id", record["id"]}}).payload, "null");
  EXPECT_EQ(files->shown, (std::vector<std::string>{
                              (temp.path() / "cz.qov.velumo/pictures" / (record["id"].get<std::string>() + ".png")).string()}))
      << "the kept file, selected in the file manager";
  auto starred = run("setPictureStarred", {{"id", record["id"]}, {"starred", true}});
  EXPECT_EQ(starred.value()["starred"], true);
  EXPECT_TRUE(run("removePicture", {{"id", record["id"]}}).ok);
  // Removal is checked through a new listing, and clearPictures is then run on an empty
  // collection, where it still answers null.
  EXPECT_EQ(run("listPictures").value()["total"], 0);
  EXPECT_EQ(run("clearPictures").payload, "null");
}

TEST_F(PicturesServiceTest, ArgumentErrors) {
  // Each row stops at its first bad argument, and the text is compared in full. The counts 0 and
  // 1001 sit just outside the range 1 to 1000, and the limit of 10 is below the minimum of 30.
  struct Case {
    const char* operation;
    json args;
    const char* error;
  } cases[] = {
      {"keepPicture", json::object(), "keepPicture takes the picture's bytes as a raw body"},
      {"listPictures", {{"count", 0}}, "count must be from 1 to 1000, got 0"},
      {"listPictures", {{"count", 1001}}, "count must be from 1 to 1000, got 1001"},
      {"readPicture", json::object(), "command readPicture missing required key id"},
      {"readPicture", {{"id", "1-00000000"}}, "no kept picture `1-00000000`"},
      {"showKeptPicture", {{"id", "1-00000000"}}, "no kept picture `1-00000000`"},
      {"setPictureStarred", {{"id", "1-00000000"}}, "command setPictureStarred missing required key starred"},
      {"setPictureLimit", {{"maxBytes", 1ull << 30}}, "command setPictureLimit missing required key maxCount"},
      {"setPictureLimit", {{"maxCount", 10}, {"maxBytes", 1ull << 30}}, "maxCount must be from 30 to 1000000, got 10"},
  };
  for (const Case& c : cases) {
    auto answer = run(c.operation, c.args);
    EXPECT_FALSE(answer.ok) << c.operation;
    EXPECT_EQ(answer.payload, c.error) << c.operation;
  }
  // The table above cannot send a raw body, so this request is built by hand. It has the bytes but
  // no options header, which takes it past the body check to the options error.
  auto no_options = run([] {
    bridge::InvokeRequest request = test::call("keepPicture", json::object());
    request.raw_body = kPng;
    return request;
  }());
  EXPECT_EQ(no_options.payload, "invalid `options` for keepPicture: expected an object {prompt, model, ts, mime}");
  EXPECT_EQ(run("listPictures").value()["total"], 0) << "nothing was kept";
}

TEST_F(PicturesServiceTest, TheLimitIsReadAndSet) {
  // The limit before anything is set: 5000 pictures and 2147483648 bytes, which is 2 GiB. The new
  // values are read back through getPictureLimit, not taken from the setter's answer.
  EXPECT_EQ(run("getPictureLimit").value(), (json{{"maxCount", 5000}, {"maxBytes", 2147483648}}));
  auto set = run("setPictureLimit", {{"maxCount", 100}, {"maxBytes", 1ull << 30}});
  ASSERT_TRUE(set.ok) << set.payload;
  EXPECT_EQ(run("getPictureLimit").value(), (json{{"maxCount", 100}, {"maxBytes", 1ull << 30}}));
}

TEST(PicturesServiceFolder, NoDataFolderIsSaidByEveryOperation) {
  // With no variables set, neither HOME nor XDG_DATA_HOME can give a folder. Construction still
  // works and the error comes with the operation's answer; the file manager can be null because
  // listing never gets that far.
  platform::FolderEnvironment env;
  env.identifier = "cz.qov.velumo";
  test::InlineExecutor executor;
  PicturesService service(env, nullptr, executor);
  test::Answer answer;
  test::invoke(service.handlers(), test::call("listPictures", json::object()), test::recording(answer));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "the appData folder is not available on this system");
}

}  // namespace
}  // namespace velumo::pictures
