/*
 * Stands in for the network and the process port in the updater tests, and builds the signed files
 * and archives they feed in. A test loads answers, refusals and environment values first, hands
 * the fake to the code under test, then reads back what it recorded. The HTTP fake replays each
 * scripted answer once: status, then chunks, then any late error. The key pair writes minisign
 * text that matches its own public key, so a test can sign any bytes.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>
#include <zip.h>

#include "services/updater/base64.h"

namespace velumo::updater::testing {

// Answers for one URL queue up: scripting it twice gives the first response to the first request
// and the second to the next.
void FakeHttpClient::script(const std::string& url, FakeResponse response) {
  std::lock_guard guard(lock_);
  responses_[url].push_back(std::move(response));
}

Result<void> FakeHttpClient::get(const HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) {
  FakeResponse response;
  {
    std::lock_guard guard(lock_);
    // Recorded before the queue is looked at, so a request nobody scripted still shows up in the
    // list.
    requests.push_back(request);
    // operator[] makes an empty queue for an unknown URL, so an unscripted URL and a used-up one
    // fail alike.
    auto& queue = responses_[request.url];
    if (queue.empty()) return fail("error sending request for url (" + request.url + "): no scripted answer");
    // Copied out under the lock, which is released before the callbacks run; a callback can
    // therefore call script() or get() without deadlocking.
    response = queue.front();
    queue.pop_front();
  }
  if (response.transport_error) return fail(*response.transport_error);
  // A false from either callback stops the transfer as a success, and body_error is then not
  // reported.
  if (!on_head(HttpResponseHead{response.status, response.headers})) return {};
  for (const auto& chunk : response.chunks) {
    if (!on_chunk(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()))) {
      return {};
    }
    // Counted after the callback accepts: with three chunks and a stop at the second, this grows
    // by 1.
    ++chunks_taken;
  }
  if (response.body_error) return fail(*response.body_error);
  return {};
}

FakeResponse json_response(const std::string& body, int status) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.chunks = {body};
  return r;
}

std::optional<std::filesystem::path> FakeLauncher::current_executable() {
  ++exe_queries;
  return exe;
}
Result<void> FakeLauncher::spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  spawned.emplace_back(program, args);
  return {};
}
// refuse_shell affects this check only; shell_execute records its command and succeeds regardless.
Result<void> FakeLauncher::can_shell_execute(const process::ShellExecuteCommand&) {
  if (refuse_shell) return fail(*refuse_shell);
  return {};
}
Result<void> FakeLauncher::shell_execute(const process::ShellExecuteCommand& command) {
  shell.push_back(command);
  return {};
}
Result<process::ToolOutcome> FakeLauncher::run_and_wait(const std::vector<std::string>& argv) {
  runs.push_back(argv);
  // Runs before tool_result is read, so the hook can still set the answer for this very run.
  if (on_run) on_run(argv);
  return tool_result;
}
std::optional<std::string> FakeLauncher::environment(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}
// Returns to the caller, so code after an exit request keeps running in a test.
void FakeLauncher::exit_process(int code) { exits.push_back(code); }

MinisignKeyPair MinisignKeyPair::generate() {
  // A repeated call returns 1, so only a negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  MinisignKeyPair pair;
  crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
  randombytes_buf(pair.key_id.data(), pair.key_id.size());
  return pair;
}

std::string MinisignKeyPair::public_key_file() const {
  // Tag, key id and key make 2 + 8 + 32 = 42 bytes, which is 56 base64 characters.
  std::vector<std::uint8_t> raw = {'E', 'd'};
  raw.insert(raw.end(), key_id.begin(), key_id.end());
  raw.insert(raw.end(), public_key.begin(), public_key.end());
  return "untrusted comment: minisign public key 0123456789ABCDEF\n" + base64_encode(raw) + "\n";
}

// Base64 is applied twice: the file already holds an encoded key line, and the whole text is
// encoded again.
std::string MinisignKeyPair::pubkey_setting() const { return base64_encode(public_key_file()); }

std::string MinisignKeyPair::signature_file(const std::string& data, bool prehashed,
                                            const std::string& trusted_comment) const {
  std::array<std::uint8_t, 64> sig{};
  if (prehashed) {
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), secret_key.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         secret_key.data());
  }
  // The tag tells the verifier whether to hash the data first. The full line is 2 + 8 + 64 = 74
  // bytes.
  std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), sig.begin(), sig.end());

  // The second signature covers the first one plus the comment text without its label, so changing
  // either breaks it.
  std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key.data());

  return "untrusted comment: signature from minisign secret key\n" + base64_encode(line) + "\ntrusted comment: " +
         trusted_comment + "\n" + base64_encode(global) + "\n";
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close gives up the archive's reference to the source; this extra one keeps the buffer
  // alive to be read back.
  zip_source_keep(target);
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip frees the copy with free(), hence malloc, and reads it only in zip_close. The extra
    // byte avoids a zero-size request for an empty entry.
    auto* copy = static_cast<char*>(std::malloc(content.size() + 1));
    std::memcpy(copy, content.data(), content.size());
    zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // libzip takes over the source only when the add succeeds.
      zip_source_free(source);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

TempFolder::TempFolder() {
  // mkdtemp replaces the X characters in place, so the string must be writable and is the final
  // path only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "velumo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velumo::updater::testing
