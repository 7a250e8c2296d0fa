// The desktop service through its handlers, with a fake clipboard and notifier: which
// requests reach the clipboard (exactly the bytes sent) and which are refused with what
// text; the notice texts, their shortening and markup escaping; a notifier failure
// reaching the page.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "services/desktop/desktop_service.h"
#include "services/desktop/notice_text.h"
#include "support/recording_responder.h"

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

const Bytes kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const Bytes kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};

bridge::InvokeRequest copy_call(std::optional<Bytes> body, std::optional<std::string> mime) {
  bridge::InvokeRequest call;
  call.operation = "copyImageToClipboard";
  call.raw_body = std::move(body);
  if (mime) call.headers["mime"] = *mime;
  return call;
}

struct Desktop {
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  DesktopService service{clipboard, notifier};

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
  DesktopService service{desktop.clipboard, desktop.notifier, [&] { return now; }};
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

}  // namespace
}  // namespace velumo::desktop
