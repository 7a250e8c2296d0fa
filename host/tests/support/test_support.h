#pragma once
// Fakes and fixture builders shared by the updater tests.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/executor.h"
#include "platform/process_launcher.h"
#include "platform/http_client.h"

namespace velumo::updater::testing {

// One scripted answer of the fake HTTP client.
struct FakeResponse {
  std::optional<std::string> transport_error;  // fails before any response
  int status = 200;
  Headers headers;
  std::vector<std::string> chunks;            // body pieces
  std::optional<std::string> body_error;      // fails after the chunks
};

// Answers requests from a per-URL queue of scripted responses and records every request.
class FakeHttpClient : public HttpClient {
 public:
  void script(const std::string& url, FakeResponse response);
  [[nodiscard]] Result<void> get(const HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) override;
  std::vector<HttpRequest> requests;
  std::size_t chunks_taken = 0;  // pieces the receiver took (and did not stop at)

 private:
  std::mutex lock_;
  std::map<std::string, std::deque<FakeResponse>> responses_;
};

FakeResponse json_response(const std::string& body, int status = 200);

// Records what the process port was asked to do.
class FakeLauncher : public process::ProcessLauncher {
 public:
  std::optional<std::filesystem::path> exe = std::filesystem::path("/opt/velumo/velumo");
  std::map<std::string, std::string> env;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> spawned;
  std::vector<process::ShellExecuteCommand> shell;
  std::vector<int> exits;
  int exe_queries = 0;
  std::optional<std::string> refuse_shell;  // can_shell_execute fails with this text
  bool administrator = false;
  std::vector<std::vector<std::string>> runs;             // package tool command lines
  Result<process::ToolOutcome> tool_result = process::ToolOutcome{};  // what each run answers
  std::function<void(const std::vector<std::string>&)> on_run;       // sees the run as it happens

  std::optional<std::filesystem::path> current_executable() override;
  Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) override;
  Result<void> can_shell_execute(const process::ShellExecuteCommand& command) override;
  Result<void> shell_execute(const process::ShellExecuteCommand& command) override;
  Result<process::ToolOutcome> run_and_wait(const std::vector<std::string>& argv) override;
  bool is_administrator() override { return administrator; }
  std::optional<std::string> environment(const std::string& name) override;
  void exit_process(int code) override;
};

// Runs spawned work at once on the calling thread, or keeps it while `hold` is set until
// run_held() (work that is still waiting, as on a worker blocked by a silent server).
class InlineExecutor : public Executor {
 public:
  void spawn(std::function<void()> task) override {
    if (hold) {
      held.push_back(std::move(task));
    } else {
      task();
    }
  }
  void post_to_main(std::function<void()> task) override { task(); }
  void run_held() {
    hold = false;
    auto tasks = std::move(held);
    held.clear();
    for (auto& task : tasks) task();
  }
  bool hold = false;
  std::vector<std::function<void()>> held;
};

// An Ed25519 key pair in minisign form, made with libsodium.
struct MinisignKeyPair {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  static MinisignKeyPair generate();
  // The public-key file ("untrusted comment: …\n<base64>\n") and its base64 (the `pubkey` setting).
  [[nodiscard]] std::string public_key_file() const;
  [[nodiscard]] std::string pubkey_setting() const;
  // A signature file over `data`: "ED" signs the BLAKE2b-512 digest, "Ed" the bytes.
  [[nodiscard]] std::string signature_file(const std::string& data, bool prehashed,
                                           const std::string& trusted_comment = "timestamp:1700000000\tfile:pkg") const;
};

std::vector<std::uint8_t> bytes_of(const std::string& text);
// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& p);

// A zip archive in memory: (name, content) entries, stored in this order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// A fresh folder under the system temporary folder, removed at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velumo::updater::testing
