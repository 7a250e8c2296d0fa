// The desktop service through its handlers, with a fake clipboard, notifier and file
// manager: which requests reach the clipboard (exactly the bytes sent) and which are
// refused with what text; the notice texts, their shortening and markup escaping; a
// notifier failure reaching the page; when showing the saved file falls back to opening
// its folder, and what the page hears; the drag files in a real temporary cache folder
// (their bytes, names, reuse and removal) and what a drag is started with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "services/desktop/desktop_service.h"
#include "services/desktop/notice_text.h"
#include "support/fake_ports.h"
#include "support/files.h"
#include "support/inline_executor.h"
#include "support/recording_responder.h"
#include "support/late_write_failure.h"
#include "support/system_files.h"

namespace velumo::desktop {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FakeClipboard : public platform::Clipboard {
 public:
  Result<void> put_image(std::string mime, Bytes bytes) override {
    if (refuse) return fail("clipboard unavailable");
    put = {std::move(mime), std::move(bytes)};
    return {};
  }
  bool refuse = false;
  std::optional<std::pair<std::string, Bytes>> put;
};

class FakeNotifier : public platform::Notifier {
 public:
  void show(platform::Notice notice, std::function<void(Result<void>)> done) override {
    shown.push_back(notice);
    done(refuse ? Result<void>(fail("org.freedesktop.Notifications was not provided")) : Result<void>());
  }
  bool refuse = false;
  std::vector<platform::Notice> shown;
};

// Answers each call when told to, as the bus does later; each answer is scripted.
class FakeFileManager : public platform::FileManager {
 public:
  void show_item(const std::string& path, std::function<void(Result<void>)> done) override {
    calls.push_back("show " + path);
    waiting.push_back([this, done = std::move(done)] { done(show_error ? Result<void>(fail(show_error)) : Result<void>()); });
  }
  void open_folder(const std::string& path, std::function<void(Result<void>)> done) override {
    calls.push_back("open " + path);
    waiting.push_back([this, done = std::move(done)] { done(open_error ? Result<void>(fail(open_error)) : Result<void>()); });
  }
  // Answers the calls waiting so far, in order.
  void answer() {
    auto now = std::move(waiting);
    waiting.clear();
    for (auto& reply : now) reply();
  }
  const char* show_error = nullptr;
  const char* open_error = nullptr;
  std::vector<std::string> calls;
  std::vector<std::function<void()>> waiting;
};

const Bytes kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const Bytes kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};

bridge::InvokeRequest copy_call(std::optional<Bytes> body, std::optional<std::string> mime) {
  bridge::InvokeRequest call;
  call.operation = "copyImageToClipboard";
  call.raw_body = std::move(body);
  if (mime) call.headers["mime"] = *mime;
  return call;
}

// The environment of a cache folder under `home` (XDG_CACHE_HOME unset).
platform::FolderEnvironment cache_under(const std::filesystem::path& home) {
  platform::FolderEnvironment folders;
  if (!home.empty()) folders.variables = {{"HOME", home.string()}};
  folders.identifier = "cz.qov.velumo";
  return folders;
}

struct Desktop {
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  std::shared_ptr<FakeFileManager> files = std::make_shared<FakeFileManager>();
  std::shared_ptr<test::RecordingPictureDrag> drag = std::make_shared<test::RecordingPictureDrag>();
  std::shared_ptr<fs::SavedFile> saved = std::make_shared<fs::SavedFile>();
  test::TempFolder home;
  test::InlineExecutor executor;
  DesktopService service{{clipboard, notifier, files, drag, test::system_files()}, saved, cache_under(home.path()), executor};

  test::Answer run(bridge::InvokeRequest call) {
    test::Answer answer;
    test::invoke(service.handlers(), std::move(call), test::recording(answer));
    return answer;
  }
};

TEST(CopyImageToClipboard, PutsExactlyTheBytesUnderTheirTypeOrRefuses) {
  struct Case {
    const char* name;
    std::optional<Bytes> body;
    std::optional<std::string> mime;
    const char* error;  // nullptr: copied
  };
  const Case cases[] = {
      {"png", kPng, "image/png", nullptr},
      {"jpeg", kJpeg, "image/jpeg", nullptr},
      {"json args instead of bytes", std::nullopt, "image/png",
       "command copyImageToClipboard expected the picture's bytes as the request body"},
      {"empty body", Bytes{}, "image/png", "command copyImageToClipboard expected the picture's bytes as the request body"},
      {"no type", kPng, std::nullopt, "unsupported picture type ``: only image/png and image/jpeg can be copied"},
      {"other type", kPng, "image/svg+xml",
       "unsupported picture type `image/svg+xml`: only image/png and image/jpeg can be copied"},
      {"jpeg sent as png", kJpeg, "image/png", "the bytes are not a PNG picture"},
      {"png sent as jpeg", kPng, "image/jpeg", "the bytes are not a JPEG picture"},
      {"signature only", Bytes(kPng.begin(), kPng.begin() + 8), "image/png", "the bytes are not a PNG picture"},
  };
  for (const auto& c : cases) {
    Desktop desktop;
    const test::Answer answer = desktop.run(copy_call(c.body, c.mime));
    ASSERT_TRUE(answer.answered) << c.name;
    if (c.error == nullptr) {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.payload;
      ASSERT_TRUE(desktop.clipboard->put) << c.name;
      EXPECT_EQ(desktop.clipboard->put->first, *c.mime) << c.name;
      EXPECT_EQ(desktop.clipboard->put->second, *c.body) << c.name;
    } else {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_EQ(answer.payload, c.error) << c.name;
      EXPECT_FALSE(desktop.clipboard->put) << c.name << ": a refused request must leave the clipboard alone";
    }
  }
}

TEST(CopyImageToClipboard, AClipboardFailureIsThePagesError) {
  Desktop desktop;
  desktop.clipboard->refuse = true;
  const test::Answer answer = desktop.run(copy_call(kPng, "image/png"));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "clipboard unavailable");
}

TEST(NoticeBody, ShortensOnAWordEscapesMarkupAndKeepsCharactersWhole) {
  struct Case {
    std::string prompt;
    std::string body;
  };
  const std::string sixty(60, 'a');
  const Case cases[] = {
      {"kočka na střeše", "kočka na střeše"},
      {"  kočka \n\t na   střeše  ", "kočka na střeše"},
      {"", ""},
      {sixty, sixty},  // exactly the limit: nothing cut
      {sixty + "b", sixty + "…"},  // one word longer than the limit: cut inside it
      // Cut after the last whole word within 60 characters, trailing space dropped.
      {"západ slunce nad horami s jezerem v popředí, olejomalba, teplé barvy, detail",
       "západ slunce nad horami s jezerem v popředí, olejomalba,…"},
      // Characters are counted, not bytes: 60 two-byte letters fit whole.
      {std::string(30, ' ') + [] { std::string s; for (int i = 0; i < 61; ++i) s += "ž"; return s; }(),
       [] { std::string s; for (int i = 0; i < 60; ++i) s += "ž"; return s + "…"; }()},
      {"<b>pes</b> & kočka", "&lt;b&gt;pes&lt;/b&gt; &amp; kočka"},
      // Escaping comes after the cut, so an entity is never split.
      {std::string(59, 'x') + "&&", std::string(59, 'x') + "&amp;…"},
  };
  for (const auto& c : cases) EXPECT_EQ(notice_body(c.prompt), c.body) << c.prompt;
}

// Bidirectional embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069) would
// let the prompt show its words in another order than they were typed ("gnp.exe" as
// "exe.png"): they are taken out before the text is shortened.
TEST(NoticeBody, DropsBidirectionalControls) {
  const struct {
    std::string prompt;
    std::string body;
  } cases[] = {
      {"pes \u202Egnp.exe", "pes gnp.exe"},
      {"\u202A\u202B\u202C\u202D\u202E", ""},
      {"a\u2066b\u2067c\u2068d\u2069e", "abcde"},
      {"\u202E<b>", "&lt;b&gt;"},
      {"kočka \u2069 pes", "kočka pes"},
      // Neighbours of the ranges stay: U+2029 (paragraph separator), U+202F (narrow
      // no-break space), U+2065 (unassigned), U+206A.
      {"a\u2029b\u202Fc\u2065d\u206Ae", "a\u2029b\u202Fc\u2065d\u206Ae"},
      // 60 visible characters after 60 overrides: none of them counts.
      {[] { std::string s; for (int i = 0; i < 60; ++i) s += "\u202E"; return s; }() + std::string(60, 'x'),
       std::string(60, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(notice_body(c.prompt), c.body) << c.prompt;
}

TEST(Notify, SendsTheHostsTextsForTheKindOrRefuses) {
  struct Case {
    nlohmann::json args;
    const char* summary;  // nullptr: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {{{"kind", "ready"}, {"prompt", "pes <3"}}, "Obrázek je hotový", nullptr},
      {{{"kind", "failed"}, {"prompt", "pes"}}, "Generování selhalo", nullptr},
      {{{"kind", "done"}, {"prompt", "pes"}}, nullptr,
       "invalid args `kind` for command `notify`: expected `ready` or `failed`"},
      {{{"prompt", "pes"}}, nullptr, "command notify missing required key kind"},
      {{{"kind", "ready"}}, nullptr, "command notify missing required key prompt"},
  };
  for (const auto& c : cases) {
    Desktop desktop;
    const test::Answer answer = desktop.run(test::call("notify", c.args));
    ASSERT_TRUE(answer.answered) << c.args;
    if (c.summary) {
      EXPECT_TRUE(answer.ok) << answer.payload;
      ASSERT_EQ(desktop.notifier->shown.size(), 1u);
      EXPECT_EQ(desktop.notifier->shown[0].summary, c.summary);
      EXPECT_EQ(desktop.notifier->shown[0].body, notice_body(c.args["prompt"].get<std::string>()));
    } else {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.payload, c.error);
      EXPECT_TRUE(desktop.notifier->shown.empty());
    }
  }
}

// A page may not flood the desktop with notices: at most 10 reach the notification server
// in any minute; the rest are refused without reaching it, and count for nothing.
TEST(Notify, AtMostTenNoticesAMinute) {
  Desktop desktop;
  for (int i = 0; i < 10; ++i) {
    const test::Answer answer = desktop.run(test::call("notify", {{"kind", "ready"}, {"prompt", "pes"}}));
    EXPECT_TRUE(answer.ok) << i << ": " << answer.payload;
  }
  for (const char* kind : {"ready", "failed"}) {
    const test::Answer answer = desktop.run(test::call("notify", {{"kind", kind}, {"prompt", "pes"}}));
    EXPECT_FALSE(answer.ok) << kind;
    EXPECT_EQ(answer.payload, "too many notices: at most 10 in a minute") << kind;
  }
  EXPECT_EQ(desktop.notifier->shown.size(), 10u);
}

// The minute slides: a notice is counted for 60 s from the moment it went out.
TEST(Notify, TheNoticeBoundSlidesWithTheClock) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  Desktop desktop;
  DesktopService service{{desktop.clipboard, desktop.notifier, desktop.files, desktop.drag, test::system_files()}, desktop.saved,
                         cache_under(desktop.home.path()), desktop.executor, [&] { return now; }};
  auto notify = [&] {
    test::Answer answer;
    test::invoke(service.handlers(), test::call("notify", {{"kind", "ready"}, {"prompt", "pes"}}), test::recording(answer));
    return answer.ok;
  };
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(notify());
  now += 30s;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(notify());
  EXPECT_FALSE(notify());
  now += 29s;
  EXPECT_FALSE(notify()) << "59 s after the first five";
  now += 1s;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(notify()) << "the first five are a minute old";
  EXPECT_FALSE(notify());
  EXPECT_EQ(desktop.notifier->shown.size(), 15u);
}

TEST(Notify, ANotifierFailureIsThePagesError) {
  Desktop desktop;
  desktop.notifier->refuse = true;
  const test::Answer answer = desktop.run(test::call("notify", {{"kind", "ready"}, {"prompt", "pes"}}));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "org.freedesktop.Notifications was not provided");
}

TEST(ShowSavedFile, TheFileManagerFirstThenTheFolderThenACzechError) {
  struct Case {
    const char* name;
    const char* show_error;  // nullptr: the file manager shows it
    const char* open_error;  // nullptr: a handler opens the folder
    std::vector<std::string> calls;
    const char* error;  // nullptr: the page hears success
  };
  const char* kNoFileManager = "The name org.freedesktop.FileManager1 was not provided by any .service files";
  const Case cases[] = {
      {"file manager", nullptr, nullptr, {"show /home/u/Obrázky/pes 1.png"}, nullptr},
      {"no file manager: the folder", kNoFileManager, nullptr,
       {"show /home/u/Obrázky/pes 1.png", "open /home/u/Obrázky"}, nullptr},
      {"nothing opens folders", kNoFileManager, "No application is registered as handling this file",
       {"show /home/u/Obrázky/pes 1.png", "open /home/u/Obrázky"}, "Složku s obrázkem se nepodařilo otevřít."},
  };
  for (const auto& c : cases) {
    Desktop desktop;
    desktop.files->show_error = c.show_error;
    desktop.files->open_error = c.open_error;
    desktop.saved->record("/home/u/Obrázky/pes 1.png");
    // A path from the page is not looked at: only the file saved last is shown.
    const test::Answer answer = desktop.run(test::call("showSavedFile", {{"path", "/etc/passwd"}}));
    EXPECT_FALSE(answer.answered) << c.name << ": the answer waits for the file manager";
    desktop.files->answer();
    desktop.files->answer();
    EXPECT_EQ(desktop.files->calls, c.calls) << c.name;
    ASSERT_TRUE(answer.answered) << c.name;
    EXPECT_EQ(answer.ok, c.error == nullptr) << c.name << ": " << answer.payload;
    if (c.error) {
      EXPECT_EQ(answer.payload, c.error) << c.name;
    }
  }
}

TEST(ShowSavedFile, NothingSavedYetAsksNoFileManager) {
  Desktop desktop;
  const test::Answer answer = desktop.run(test::call("showSavedFile", nlohmann::json::object()));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "Zatím nebyl uložen žádný obrázek.");
  EXPECT_TRUE(desktop.files->calls.empty());
}

namespace stdfs = std::filesystem;

// The drag files under a cache folder: exactly the bytes, under the name, one folder per
// picture; the next picture removes earlier ones (also an earlier run's); the same picture
// again reuses its file.
TEST(DragFiles, OneFilePerPictureTheNextRemovesEarlierOnes) {
  test::TempFolder home;
  const stdfs::path drag = home.path() / ".cache/cz.qov.velumo/drag";
  stdfs::create_directories(drag / "leftover");
  DragFiles files(cache_under(home.path()), test::system_files());

  auto first = files.write("Hrad na útesu.png", test::bytes_of("PNG one"));
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(stdfs::path(*first).parent_path().parent_path(), drag);
  EXPECT_EQ(stdfs::path(*first).filename(), "Hrad na útesu.png");
  EXPECT_EQ(test::read_file(*first), "PNG one");
  EXPECT_FALSE(stdfs::exists(drag / "leftover"));

  auto again = files.write("Hrad na útesu.png", test::bytes_of("PNG one"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first) << "the same picture keeps its file";

  auto second = files.write("Hrad na útesu.png", test::bytes_of("PNG two"));
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(test::read_file(*second), "PNG two");
  EXPECT_FALSE(stdfs::exists(stdfs::path(*first).parent_path()));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(drag), stdfs::directory_iterator()), 1);
}

TEST(DragFiles, RefusesNamesThatAreNoPlainFileName) {
  test::TempFolder home;
  DragFiles files(cache_under(home.path()), test::system_files());
  const std::string names[] = {"", ".", "..", ".hidden.png", "a/b.png", "../up.png", std::string("a\0b", 3),
                               std::string("\xff.png"), std::string(256, 'a')};
  for (const std::string& name : names) {
    auto written = files.write(name, test::bytes_of("x"));
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error().message, "the drag file name `" + name + "` is not a plain file name");
  }
  EXPECT_FALSE(stdfs::exists(home.path() / ".cache")) << "nothing made for a refused name";
  EXPECT_TRUE(files.write(std::string(251, 'a') + ".png", test::bytes_of("x")));

  DragFiles nowhere(cache_under({}), test::system_files());
  auto written = nowhere.write("a.png", test::bytes_of("x"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "the appCache folder is not available on this system");
}

// A write the file system fails only when the file is closed: the drag has no file, and
// the picture's folder goes with what was written.
TEST(DragFiles, AWriteThatFailsWhenTheFileIsClosedLeavesNothing) {
  test::TempFolder home;
  const stdfs::path drag = home.path() / ".cache/cz.qov.velumo/drag";
  DragFiles files(cache_under(home.path()), std::make_shared<test::LateWriteFailure>());
  auto written = files.write("a.png", test::bytes_of("PNG"));
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with("failed to write the drag file " + drag.string() + "/"))
      << written.error().message;
  EXPECT_TRUE(written.error().message.ends_with("/a.png: Input/output error")) << written.error().message;
  EXPECT_TRUE(stdfs::is_empty(drag));
}

bridge::InvokeRequest drag_call(Bytes body, std::string mime, std::string name) {
  auto call = copy_call(std::move(body), std::move(mime));
  call.operation = "dragPicture";
  call.headers["name"] = std::move(name);
  return call;
}

TEST(DragPicture, StartsTheDragWithTheFileAndTheBytesOrRefuses) {
  Desktop desktop;
  const test::Answer answer = desktop.run(drag_call(kPng, "image/png", "Hrad%20na%20%C3%BAtesu.png"));
  ASSERT_TRUE(answer.ok) << answer.payload;
  ASSERT_EQ(desktop.drag->started.size(), 1u);
  const auto& started = desktop.drag->started[0];
  EXPECT_EQ(stdfs::path(started.path).filename(), "Hrad na útesu.png");
  EXPECT_EQ(test::bytes_of(test::read_file(started.path)), kPng);
  EXPECT_EQ(started.mime, "image/png");
  EXPECT_EQ(started.bytes, kPng);

  struct Case {
    Bytes body;
    const char* mime;
    const char* name;
    const char* error;
  };
  const Case refused[] = {
      {kJpeg, "image/png", "a.png", "the bytes are not a PNG picture"},
      {{}, "image/png", "a.png", "command dragPicture expected the picture's bytes as the request body"},
      {kPng, "image/png", "..%2Fa.png", "the drag file name `../a.png` is not a plain file name"},
  };
  for (const auto& c : refused) {
    const test::Answer no = desktop.run(drag_call(c.body, c.mime, c.name));
    EXPECT_FALSE(no.ok) << c.name;
    EXPECT_EQ(no.payload, c.error);
  }
  EXPECT_EQ(desktop.drag->started.size(), 1u) << "no drag for a refused call";
}

}  // namespace
}  // namespace velumo::desktop
