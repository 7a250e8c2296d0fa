#include "backends/windows/system/dpapi_secret_store.h"

#include <thread>

#include <gtest/gtest.h>

#include "backends/windows/system/wide_text.h"
#include "backends/windows/system/windows_test_support.h"

namespace velumo::platform {
namespace {

// Each test gets a data folder that does not exist yet, two levels under a scratch folder:
// the store makes it on its first remember.
class DpapiStoreTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::unique_ptr<SecretStore> store(const std::string& identifier = "cz.qov.velumo-test") const {
    return make_dpapi_secret_store(folder_, identifier);
  }
  [[nodiscard]] std::string file_text() const { return *to_utf8(file_.wstring()); }

  wintest::ScratchFolder scratch_{L"dpapi"};
  const std::filesystem::path folder_ = scratch_.path() / L"Local" / L"cz.qov.velumo-test";
  const std::filesystem::path file_ = folder_ / L"session-token.dpapi";
};

TEST_F(DpapiStoreTest, RemembersRecallsAndForgetsOneToken) {
  auto s = store();
  EXPECT_EQ(s->recall().value(), std::nullopt) << "nothing kept yet";
  EXPECT_TRUE(s->forget().has_value()) << "forgetting nothing is fine";

  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  // Tokens past Credential Manager's 2560 bytes, up to the longest the page sends, are
  // kept whole, and bytes come back as they went in.
  const std::string tokens[] = {"eyJhbGciOiJIUzI1NiJ9.e30.sig", "", "Žluťoučký kůň", every_byte,
                                std::string(2561, 'x'), std::string(kMaxRememberedToken, 'y')};
  for (const auto& token : tokens) {
    ASSERT_TRUE(s->remember(token).has_value());
    auto recalled = s->recall();
    ASSERT_TRUE(recalled.has_value()) << recalled.error().message;
    ASSERT_TRUE(recalled->has_value());
    EXPECT_EQ(**recalled, token);
    // A new store over the same folder (the next start) reads it too.
    EXPECT_EQ(store()->recall().value(), token);
  }
  ASSERT_TRUE(s->forget().has_value());
  EXPECT_EQ(s->recall().value(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_TRUE(s->forget().has_value());
}

TEST_F(DpapiStoreTest, TheFileHoldsNoTokenInTheClearAndNothingElseIsLeft) {
  const std::string token = "velumo-secret-" + std::string(300, 'Q') + "-end";
  ASSERT_TRUE(store()->remember(token).has_value());
  // What a run that ended between writing and renaming would have left.
  ASSERT_TRUE(wintest::write_bytes(folder_ / L"session-token.dpapi.4242.new", "unfinished"));
  ASSERT_TRUE(store()->remember(token).has_value());  // a replacement leaves no second file, nor an old one
  auto bytes = wintest::read_bytes(file_);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->find("velumo-secret-"), std::string::npos);
  EXPECT_EQ(bytes->find("QQQQQQQQ"), std::string::npos);
  std::string utf16;
  for (char c : std::string("velumo-secret-")) utf16 += std::string{c, '\0'};
  EXPECT_EQ(bytes->find(utf16), std::string::npos);
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename().wstring());
  EXPECT_EQ(names, std::vector<std::wstring>{L"session-token.dpapi"});
}

TEST_F(DpapiStoreTest, ATokenTooLargeIsRefusedAndTheKeptOneStays) {
  auto s = store();
  ASSERT_TRUE(s->remember("kept").has_value());
  auto refused = s->remember(std::string(kMaxRememberedToken + 1, 'z'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "the token is too large to remember: at most 16384 bytes, got 16385");
  EXPECT_EQ(s->recall().value(), "kept");
}

TEST_F(DpapiStoreTest, ADamagedOrForeignFileIsAnErrorThatTheNextRememberRepairs) {
  ASSERT_TRUE(store()->remember("token").has_value());
  auto bytes = *wintest::read_bytes(file_);

  struct Row {
    const char* name;
    std::string content;
    std::string error_start;
  };
  // A byte of the sealed token or of its signature, at the end. (Wine's DPAPI leaves the
  // header outside its signature, so a change there still gives the token back; Windows'
  // signs the header too.)
  std::string flipped = bytes;
  flipped[flipped.size() - 5] = static_cast<char>(flipped[flipped.size() - 5] ^ 0x5a);
  const Row rows[] = {
      {"a byte changed", flipped, "failed to unprotect the token in " + file_text() + ": "},
      {"cut short", bytes.substr(0, bytes.size() / 2), "failed to unprotect the token in " + file_text() + ": "},
      {"empty", "", "failed to unprotect the token in " + file_text() + ": "},
      {"larger than any token", std::string(kMaxRememberedToken + 8192, 'A'),
       "the remembered token in " + file_text() + " is damaged (larger than any token)"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(wintest::write_bytes(file_, row.content));
    auto recalled = store()->recall();
    ASSERT_FALSE(recalled.has_value()) << row.name;
    EXPECT_TRUE(recalled.error().message.starts_with(row.error_start)) << row.name << ": " << recalled.error().message;
  }
  // Protected for another application identifier: not this store's token.
  ASSERT_TRUE(store("cz.other.app")->remember("other").has_value());
  EXPECT_FALSE(store()->recall().has_value());

  ASSERT_TRUE(store()->remember("fresh").has_value());
  EXPECT_EQ(store()->recall().value(), "fresh");
}

// The local lane runs the token calls on several threads: a recall sees one whole token
// or none, never a failure from a file being replaced under it.
TEST_F(DpapiStoreTest, CallsFromSeveralThreadsSeeWholeTokens) {
  auto s = store();
  const std::string first(3000, 'a');
  const std::string second(5000, 'b');
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if (t % 2 == 0) {
          if (!s->remember((i + t) % 2 ? first : second)) ++failures;
        } else {
          auto recalled = s->recall();
          if (!recalled || (*recalled && **recalled != first && **recalled != second)) ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(DpapiStoreTest, AFolderThatCannotBeMadeIsAnError) {
  // The data folder's place is taken by a file.
  std::filesystem::create_directories(folder_.parent_path());
  ASSERT_TRUE(wintest::write_bytes(folder_, "not a folder"));
  auto refused = store()->remember("token");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("failed to write " + file_text() + ": ")) << refused.error().message;
  auto recalled = store()->recall();
  EXPECT_TRUE(!recalled.has_value() || !recalled->has_value());
}

}  // namespace
}  // namespace velumo::platform
