// The bridge's request decoding, end to end through Dispatcher::dispatch: the operation
// from the URL, the key and page checks, headers, JSON arguments, raw bodies and channel
// references, read by handlers with the bridge's argument readers. The file-system
// service is the real one, run inline, with its scope and every base folder inside a
// scratch folder (nothing is written elsewhere). Properties: a call with the right key
// is answered exactly once, any other call never; an answer is 200 with a JSON body or
// 400 with the error text as a JSON string.
// An input that starts with "MSG:" is a script message instead ("@KEY@" stands for the
// right key): it goes through the shell's entry point, script_message_call, and then the
// dispatcher. Properties there: a call is made only for a JSON object with an operation
// text, and for every such object not nested past the limit; the call carries that
// operation and key; it is answered exactly once when the key is right, else never.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/dispatcher.h"
#include "bridge/permissions.h"
#include "bridge/script_message.h"
#include "fuzz_support.h"
#include "services/fs/fs_service.h"
#include "services/fs/write_file.h"
#include "support/channel_sinks.h"
#include "support/inline_executor.h"
#include "support/system_files.h"

using namespace velumo;
using nlohmann::json;
namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kKey = "fuzz-key-0123456789";
constexpr std::string_view kOrigin = "velumo://localhost";

using test::InlineExecutor;
using test::NullSink;

const stdfs::path& scratch() {
  static const stdfs::path kRoot = fuzz::make_scratch_folder("velumo-fuzz-bridge");
  return kRoot;
}

// Answers with what the readers made of the arguments, or the first reader's error.
void reply(bridge::Responder& r, json& out, const char* name, const auto& result) {
  if (!result) {
    r.reject(result.error().message);
    return;
  }
  if constexpr (requires { **result; }) {
    if (*result) out[name] = **result;
  } else {
    out[name] = *result;
  }
}

bridge::OperationRegistry registry(Executor& executor) {
  bridge::OperationRegistry ops;
  auto shared_scope = std::make_shared<bridge::FsScope>(
      std::vector<std::string>{scratch().string() + "/**"}, std::vector<std::string>{scratch().string() + "/forbidden/**"});
  platform::FolderEnvironment folders;
  folders.variables = {{"HOME", (scratch() / "home").string()}, {"TMPDIR", scratch().string()}};
  folders.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  folders.is_directory = [](const std::string&) { return false; };
  folders.identifier = "app.velumo.fuzz";
  folders.executable = (scratch() / "bin" / "velumo").string();
  static fs::FsService service(shared_scope, folders, test::system_files(), executor);
  for (auto& [name, operation] : service.handlers()) ops[name] = std::move(operation);

  // Handlers shaped like the updater's and the shell's, reading every kind of argument.
  ops["checkForUpdate"] = {[](bridge::InvokeRequest call, bridge::Responder r) {
    json out = json::object();
    reply(r, out, "headers", bridge::optional_header_list(call, "headers"));
    reply(r, out, "timeout", bridge::optional_u64(call, "timeout"));
    reply(r, out, "proxy", bridge::optional_string(call, "proxy"));
    reply(r, out, "allowDowngrades", bridge::optional_bool(call, "allowDowngrades"));
    r.resolve(out);
  }, bridge::Access::App};
  ops["downloadUpdate"] = {[](bridge::InvokeRequest call, bridge::Responder r) {
    json out = json::object();
    reply(r, out, "rid", bridge::required_u32(call, "rid"));
    auto channel = bridge::required_channel(call, "onEvent");
    reply(r, out, "onEvent", channel);
    if (channel) {
      bridge::Channel progress(call.channels, *channel);
      progress.send(json{{"event", "Started"}});
    }
    r.resolve(out);
  }, bridge::Access::App};
  ops["emit"] = {[](bridge::InvokeRequest call, bridge::Responder r) {
    json out = json::object();
    reply(r, out, "event", bridge::required_string(call, "event"));
    reply(r, out, "payload", bridge::required_object(call, "payload"));
    reply(r, out, "handler", bridge::required_i32(call, "handler"));
    r.resolve(out);
  }, bridge::Access::App};
  ops["getName"] = {[](bridge::InvokeRequest call, bridge::Responder r) { r.resolve(call.args); }, bridge::Access::App};
  ops["closeResource"] = {[](bridge::InvokeRequest call, bridge::Responder r) {
    auto rid = bridge::required_u32(call, "rid");
    if (!rid) return r.reject(rid.error().message);
    auto taken = call.resources->take(*rid);
    taken ? r.resolve_null() : r.reject(taken.error().message);
  }, bridge::Access::App};
  return ops;
}

// Names the gate knows (the registry's and the refused ones) and two it does not.
const std::vector<std::string>& operation_names(const bridge::PermissionList& list) {
  static const std::vector<std::string> kNames = [&list] {
    std::vector<std::string> names;
    for (const auto& [name, grants] : list.allowed) names.push_back(name);
    for (const auto& name : list.app_page_only) names.push_back(name);
    for (std::string_view name : bridge::refused_operations()) names.emplace_back(name);
    names.emplace_back("storeToken");
    names.emplace_back("noSuchOperation");
    return names;
  }();
  return kNames;
}

std::string with_markers(std::string text) {
  for (const auto& [marker, value] : {std::pair<std::string, std::string>{"@SCRATCH@", scratch().string()},
                                      std::pair<std::string, std::string>{"@KEY@", std::string(kKey)}})
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), value);
  return text;
}

// Deepest nesting of brackets outside strings (the oracle for the depth limit).
int nesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

void cleanup(bridge::Dispatcher& dispatcher) {
  dispatcher.page_gone();
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(scratch(), ec)) stdfs::remove_all(entry.path(), ec);
}

void script_message(bridge::Dispatcher& dispatcher, std::string_view input) {
  const std::string text = with_markers(std::string(input));
  auto call = bridge::script_message_call(text);
  // The oracle: a whole parse (inputs are short, so nesting stays far from the stack's end).
  const json message = json::parse(text, nullptr, false);
  const bool names = message.is_object() && message.contains("operation") && message["operation"].is_string() &&
                     message["operation"].get_ref<const std::string&>().size() <= 1024;
  // Past the limit the read stops early: a call may then be made for a text that would
  // have turned out not to be JSON (the dispatcher refuses it after the key check).
  const bool too_deep = nesting(text) > kMaxJsonDepth + 1;
  FUZZ_CHECK(!call || names || too_deep);
  if (names && !too_deep) FUZZ_CHECK(call.has_value());
  if (!call) return;
  FUZZ_CHECK(call->transport == bridge::Transport::ScriptMessage);
  if (names) {
    FUZZ_CHECK(call->operation == message["operation"].get<std::string>());
    const bool key_text =
        message.contains("key") && message["key"].is_string() && message["key"].get_ref<const std::string&>().size() <= 1024;
    FUZZ_CHECK(call->key == (key_text ? message["key"].get<std::string>() : std::string()));
  }
  const bool right_key = call->key == kKey;

  call->page_url = std::string(kOrigin) + "/";
  int answers = 0;
  int drops = 0;
  dispatcher.dispatch(std::move(*call), [&answers, &drops](bridge::BridgeOutcome outcome) {
    ++(outcome.kind == bridge::BridgeOutcome::Kind::Drop ? drops : answers);
    FUZZ_CHECK(outcome.kind == bridge::BridgeOutcome::Kind::Drop || bridge::script_message_reply(outcome).has_value());
  });
  FUZZ_CHECK(right_key ? answers == 1 && drops == 0 : answers == 0 && drops == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InlineExecutor executor;
  static bridge::OperationRegistry operations = registry(executor);
  static const bridge::PermissionList list = bridge::build_permission_list(operations);
  static bridge::Dispatcher dispatcher(std::string(kKey), std::string(kOrigin), list, std::move(operations),
                                       std::make_shared<NullSink>());
  if (fuzz::as_text(data, size).starts_with("MSG:")) {
    script_message(dispatcher, fuzz::as_text(data, size).substr(4));
    cleanup(dispatcher);
    return 0;
  }
  FuzzedDataProvider input(data, size);

  bridge::BridgeCall call;
  const std::string operation = input.ConsumeBool()
                                    ? input.PickValueInArray<std::string>(
                                          {"writeBinaryFile", "readFile", "mkdir", "readDir", "exists", "openFile",
                                           "writeFile", "readTextFileLines", "readTextFileLinesNext", "checkForUpdate",
                                           "downloadUpdate", "emit", "getName", "closeResource"})
                                    : input.ConsumeBool() ? operation_names(list)[input.ConsumeIntegralInRange<std::size_t>(
                                                                0, operation_names(list).size() - 1)]
                                                          : input.ConsumeRandomLengthString(24);
  std::string url = "ipc://localhost/" + operation;
  if (input.ConsumeBool()) url += input.ConsumeRandomLengthString(8);
  call.operation = bridge::operation_from_url(url);
  call.page_url = input.ConsumeProbability<float>() < 0.9f ? std::string(kOrigin) + "/" : input.ConsumeRandomLengthString(32);
  const bool right_key = input.ConsumeProbability<float>() < 0.95f;
  call.key = right_key ? std::string(kKey) : input.ConsumeRandomLengthString(24);
  call.transport = input.ConsumeBool() ? bridge::Transport::RawRequest : bridge::Transport::JsonRequest;
  if (input.ConsumeBool()) {
    std::string path = input.ConsumeRandomLengthString(48);
    if (input.ConsumeBool()) path = scratch().string() + "/" + path;
    call.headers.emplace("path", std::move(path));
  }
  if (input.ConsumeBool()) call.headers.emplace("options", input.ConsumeRandomLengthString(64));
  std::string body = input.ConsumeRemainingBytesAsString();
  // JSON arguments may name a path inside the scratch folder.
  const std::string marker = "@SCRATCH@";
  for (std::size_t at; (at = body.find(marker)) != std::string::npos;) body.replace(at, marker.size(), scratch().string());
  call.body.assign(body.begin(), body.end());

  int answers = 0;
  int drops = 0;
  dispatcher.dispatch(std::move(call), [&answers, &drops](bridge::BridgeOutcome outcome) {
    if (outcome.kind == bridge::BridgeOutcome::Kind::Drop) {
      ++drops;
      return;
    }
    ++answers;
    const auto value = json::parse(bridge::page_json(outcome), nullptr, false);
    FUZZ_CHECK(!value.is_discarded());
    if (outcome.kind == bridge::BridgeOutcome::Kind::Error) FUZZ_CHECK(value.is_string());
  });
  const bool dropped = !right_key;
  FUZZ_CHECK(dropped ? answers == 0 && drops == 1 : answers == 1 && drops == 0);

  cleanup(dispatcher);
  return 0;
}
