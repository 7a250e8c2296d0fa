/*
 * Drives the updater's operations by name through the service's handler rows, with a scripted HTTP
 * client, a fake launcher and an executor that the tests can hold. The fixture builds one service
 * per test; a test first scripts the responses, then calls a check, whose answer carries a handle
 * into the shared resource table, and passes that handle on to a download or install call. What a
 * download or an installer leaves on disk goes to a temporary folder that several tests inspect
 * afterwards. The last test treats the process operations in the same way, with a hook that
 * records the exit codes.
 */
#include "services/updater/updater_service.h"

#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "bridge/channel.h"
#include "bridge/resource_table.h"
#include "services/process/process_service.h"
#include "services/updater/base64.h"
#include "services/updater/download.h"
#include "support/channel_sinks.h"
#include "support/fake_http_client.h"
#include "support/fake_launcher.h"
#include "support/files.h"
#include "support/inline_executor.h"
#include "support/minisign_keys.h"
#include "support/system_files.h"
#include "support/recording_responder.h"

namespace velumo::updater {
namespace {

using nlohmann::json;
using test::FakeHttpClient;
using test::FakeLauncher;
using test::InlineExecutor;
using test::MinisignKeyPair;
using test::Answer;
using test::RecordingSink;

// The endpoint template of SetUp filled with windows, x86_64 and version 1.0.1. Responses are
// scripted under this exact text, so it has to change together with the template or the version
// there.
constexpr const char* kEndpoint = "https://a.example/version/windows/x86_64/1.0.1";
constexpr const char* kPackageUrl = "https://a.example/pkg.exe";

// The declaration order matters: the exit controller is built from the launcher, and the service,
// created in SetUp from the controller, the executor and the folder, is destroyed before them
// because it is declared after them.
class ServiceTest : public ::testing::Test {
 protected:
  MinisignKeyPair key = MinisignKeyPair::generate();
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  FakeLauncher launcher;
  // The first entry is the program's path and the rest are its startup arguments; "a" comes back
  // at the end of the installer's parameters in the install test.
  process::ExitController exit{launcher, {"/opt/velumo/velumo", "a"}};
  // Runs work in place unless `hold` is set, which is why `dispatch` can read the answer as soon
  // as the handler returns.
  InlineExecutor executor;
  test::TempFolder tmp;
  std::shared_ptr<bridge::ResourceTable> table = std::make_shared<bridge::ResourceTable>();
  std::shared_ptr<RecordingSink> channels = std::make_shared<RecordingSink>();
  std::unique_ptr<UpdaterService> service;
  // Starts with the two letters that open a Windows executable. The signature is made over these
  // bytes when `offer_update` runs, so a test that wants another package has to set it before
  // that.
  std::string package = "MZ the new version";
  std::string endpoint = kEndpoint;
  // A derived fixture sets this, the endpoint and the package in its constructor; GoogleTest calls
  // SetUp only after construction, so the values are in place when the service is built.
  Platform platform = Platform::kWindows;

  void SetUp() override {
    // The settings go through the reader the service's settings come from, so the braces of the
    // template are already percent-encoded when the service fills them in.
    auto settings = read_settings(json{{"pubkey", key.pubkey_setting()},
                                       {"endpoints", {"https://a.example/version/{{target}}/{{arch}}/{{current_version}}"}}});
    ASSERT_TRUE(settings);
    UpdaterContext context;
    // Older than the 1.0.2 that `offer_update` announces, and also the last part of the request
    // URL.
    context.current_version = *parse_version("1.0.1");
    context.user_agent = make_user_agent(context.current_version);
    context.args = exit.startup_args();
    // Only Linux needs its own values; the Windows tests run on the context's defaults, which have
    // to yield the "windows" in kEndpoint.
    if (platform == Platform::kLinux) {
      context.platform = platform;
      context.target = "linux";
      context.installer_kind = InstallerKind::kDeb;
    }
    service = std::make_unique<UpdaterService>(*settings, context, http, exit, executor, test::system_files(), tmp.path());
  }

  // Every request gets the same table and the same sink, so a handle from one call can be resolved
  // in the next.
  Answer call(const std::string& operation, json args) {
    bridge::InvokeRequest request;
    request.operation = operation;
    request.args = std::move(args);
    request.resources = table;
    request.channels = channels;
    return dispatch(std::move(request));
  }

  // Returns a copy of what was answered by the time the handler came back. The responder shares
  // ownership of the answer, so a late reply still has somewhere to go, but it does not show in
  // the copy; a name without a handler row leaves `answered` false as well.
  Answer dispatch(bridge::InvokeRequest request) {
    auto answer = std::make_shared<Answer>();
    bridge::Responder responder([answer](bool ok, std::string payload) {
      answer->answered = true;
      answer->ok = ok;
      answer->payload = std::move(payload);
    });
    for (auto& [name, operation] : service->handlers()) {
      if (name == request.operation) operation.handler(std::move(request), responder);
    }
    return *answer;
  }

  // Has to run before the check it is meant for. The signature covers `package` as it is at this
  // moment, which is what lets a test serve different bytes later and expect a refusal.
  void offer_update() {
    http->script(endpoint, test::json_response(json{{"version", "1.0.2"},
                                                        {"url", kPackageUrl},
                                                        {"signature", base64_encode(key.signature_file(package, true))}}
                                                       .dump()));
  }

  // Delivers the whole package as one chunk, so a download has one piece of data to report between
  // its start and its finish. A test that downloads twice calls this twice.
  void serve_package() {
    test::FakeResponse r;
    r.chunks = {package};
    http->script(kPackageUrl, r);
  }
};

TEST_F(ServiceTest, CheckAnswersUpdateInfoAndStoresThePendingUpdate) {
  offer_update();
  auto a = call("checkForUpdate", json::object());
  ASSERT_TRUE(a.answered && a.ok) << a.payload;
  auto info = a.value();
  EXPECT_EQ(info["version"], "1.0.2");
  EXPECT_EQ(info["currentVersion"], "1.0.1");
  EXPECT_EQ(table->size(), 1u);
  // The handle must resolve with the update's own type; a count of one alone would not show what
  // was stored.
  EXPECT_TRUE(table->get<PendingUpdate>(info["rid"].get<std::uint32_t>()).has_value());
}

TEST_F(ServiceTest, CheckWithoutUpdateAnswersNull) {
  test::FakeResponse none;
  // 204 means "no content": the check succeeds, answers JSON null and leaves no handle behind for
  // the page to close.
  none.status = 204;
  http->script(kEndpoint, none);
  auto a = call("checkForUpdate", json::object());
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.payload, "null");
  EXPECT_EQ(table->size(), 0u);
}

// A check asked for while the same check waits joins it: one request, and every caller
// gets the answer, a found update under a handle of its own (in its own page's table).
// Different options are a different check; a check after the answers asks again.
TEST_F(ServiceTest, ChecksPendingWithTheSameOptionsAreJoined) {
  // Stands for the table of a second page, to show that joined callers do not share one table.
  auto other_page = std::make_shared<bridge::ResourceTable>();
  // Filled in the order of the calls: 0 to 2 are the same check, 3 has other options, and 4 and 5
  // are the pair that fails.
  std::vector<std::shared_ptr<Answer>> answers;
  // Used instead of `call` because the answers come only after the handler has returned, and
  // because the caller picks the table.
  auto check = [&](json args, std::shared_ptr<bridge::ResourceTable> resources) {
    auto answer = std::make_shared<Answer>();
    answers.push_back(answer);
    bridge::InvokeRequest request;
    request.operation = "checkForUpdate";
    request.args = std::move(args);
    request.resources = std::move(resources);
    bridge::Responder responder([answer](bool ok, std::string payload) { *answer = {true, ok, std::move(payload)}; });
    for (auto& [name, operation] : service->handlers()) {
      if (name == "checkForUpdate") operation.handler(std::move(request), responder);
    }
  };
  // Queues the work so that the checks overlap. Run in place, each one would be finished before
  // the next began, and there would be nothing to join.
  executor.hold = true;
  check(json::object(), table);
  check(json::object(), table);
  check(json::object(), other_page);
  check({{"allowDowngrades", true}}, table);
  EXPECT_EQ(executor.held.size(), 2u) << "one pending check per set of options";
  // One response for each of the two requests: the joined three share the first check, and the one
  // that allows downgrades makes its own.
  offer_update();
  offer_update();
  executor.run_held();
  EXPECT_EQ(http->requests.size(), 2u);
  std::set<std::uint32_t> rids;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(answers[i]->answered && answers[i]->ok) << i << " " << answers[i]->payload;
    EXPECT_EQ(answers[i]->value()["version"], "1.0.2") << i;
    rids.insert(answers[i]->value()["rid"].get<std::uint32_t>());
  }
  // Four answers, four handles: 0, 1 and 3 were asked for with this table, and 2 with the other
  // page's.
  EXPECT_EQ(table->size(), 3u);
  EXPECT_EQ(other_page->size(), 1u);
  EXPECT_TRUE(other_page->get<PendingUpdate>(answers[2]->value()["rid"].get<std::uint32_t>()).has_value());
  ASSERT_TRUE(answers[3]->answered && answers[3]->ok) << answers[3]->payload;

  // Errors reach every joined caller too; the next check sends a request of its own.
  executor.hold = true;
  check(json::object(), table);
  check(json::object(), table);
  test::FakeResponse stalled;
  stalled.transport_error = "error sending request for url (x): Operation too slow";
  // Scripted once for two callers, since the pair is expected to send a single request.
  http->script(kEndpoint, stalled);
  executor.run_held();
  for (std::size_t i = 4; i < 6; ++i) {
    EXPECT_TRUE(answers[i]->answered && !answers[i]->ok) << i;
    EXPECT_EQ(answers[i]->payload, "error sending request for url (x): Operation too slow") << i;
  }
  // Two requests from the first round and one for the failing pair.
  EXPECT_EQ(http->requests.size(), 3u);
}

TEST_F(ServiceTest, ArgumentErrors) {
  // The braces decide the JSON type: {{"Accept", "a", "b"}} becomes a list holding a list of
  // three, while {{"X", "y"}} becomes an object, because a list of pairs that start with a string
  // is read as one. That is why the rows with well-formed pairs spell out json::array. 4294967296
  // is 2^32, one more than a u32 can hold. The ids 5 and 9 are valid numbers that nothing in the
  // table answers to.
  const std::tuple<const char*, json, std::string> cases[] = {
      {"checkForUpdate", {{"headers", {{"Accept", "a", "b"}}}},
       "invalid args `headers` for command `checkForUpdate`: invalid length 3, expected a tuple of size 2"},
      {"checkForUpdate", {{"headers", json::array({json::array({"X", "y"})})}, {"timeout", -1}},
       "invalid args `timeout` for command `checkForUpdate`: invalid value: integer `-1`, expected u64"},
      {"checkForUpdate", {{"allowDowngrades", "yes"}},
       "invalid args `allowDowngrades` for command `checkForUpdate`: invalid type: string \"yes\", expected a boolean"},
      {"checkForUpdate", {{"headers", json::array({json::array({"Bad Name", "v"})})}}, "invalid HTTP header name"},
      {"checkForUpdate", {{"headers", {{"X", "y"}}}},
       "invalid args `headers` for command `checkForUpdate`: invalid type: map, expected a sequence"},
      {"downloadUpdate", {{"onEvent", "__CHANNEL__:1"}}, "command downloadUpdate missing required key rid"},
      {"downloadUpdate", {{"rid", 0}}, "command downloadUpdate missing required key onEvent"},
      {"downloadUpdate", {{"rid", "0"}, {"onEvent", "__CHANNEL__:1"}},
       "invalid args `rid` for command `downloadUpdate`: invalid type: string \"0\", expected u32"},
      {"downloadUpdate", {{"rid", 4294967296}, {"onEvent", "__CHANNEL__:1"}},
       "invalid args `rid` for command `downloadUpdate`: invalid value: integer `4294967296`, expected u32"},
      {"downloadUpdate", {{"rid", 5}, {"onEvent", "__CHANNEL__:1"}}, "The resource id 5 is invalid."},
      {"installUpdate", {{"rid", 9}, {"onEvent", "__CHANNEL__:1"}}, "The resource id 9 is invalid."},
      {"installDownloadedUpdate", {{"updateRid", 0}}, "command installDownloadedUpdate missing required key bytesRid"},
  };
  for (const auto& [operation, args, message] : cases) {
    auto a = call(operation, args);
    ASSERT_TRUE(a.answered) << operation;
    EXPECT_FALSE(a.ok) << operation;
    EXPECT_EQ(a.payload, message) << operation << " " << args.dump();
  }
  // Arguments are checked before anything is sent, even where only a header's name is wrong.
  EXPECT_TRUE(http->requests.empty());
}

TEST_F(ServiceTest, BytesPayloadIsRefused) {
  bridge::InvokeRequest request;
  request.operation = "checkForUpdate";
  // Sends bytes instead of JSON arguments. The refusal names `headers`, although a check with an
  // empty JSON object does not need that key.
  request.raw_body = std::vector<std::uint8_t>{1, 2};
  request.resources = table;
  auto a = dispatch(std::move(request));
  EXPECT_EQ(a.payload, "command checkForUpdate expected a value for key headers but the IPC call used a bytes payload");
}

TEST_F(ServiceTest, DownloadSendsChannelMessagesAndStoresThePackageFile) {
  offer_update();
  serve_package();
  auto rid = call("checkForUpdate", json::object()).value()["rid"];
  auto a = call("downloadUpdate", {{"rid", rid}, {"onEvent", "__CHANNEL__:42"}});
  ASSERT_TRUE(a.ok) << a.payload;
  auto stored = table->get<DownloadedPackage>(a.value().get<std::uint32_t>());
  ASSERT_TRUE(stored);
  // The handle stands for a file on disk, not for bytes in memory, so the content is compared by
  // reading the file back.
  const auto file = (*stored)->file();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), package);
  // The test's own reference has to go first. While it is held the package object lives on, and
  // the folder would still exist after the table has given up its entry.
  stored->reset();
  // Closing the handle (or the page going) removes the file and its folder.
  ASSERT_TRUE(table->take(a.value().get<std::uint32_t>()));
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
  // Started, one message for the single chunk, and Finished.
  ASSERT_EQ(channels->messages.size(), 3u);
  EXPECT_EQ(channels->messages[0]["message"]["event"], "Started");
  EXPECT_EQ(channels->messages[2], (json{{"id", 42}, {"index", 2}, {"message", {{"event", "Finished"}}}}));
  // The messages are numbered from 0, so Finished has index 2 and the end mark carries 3, the
  // number of messages sent before it.
  EXPECT_EQ(channels->ends, std::vector<json>{(json{{"id", 42}, {"end", 3}})});
}

TEST_F(ServiceTest, HandlesOfTheWrongKindAreInvalid) {
  offer_update();
  serve_package();
  auto update_rid = call("checkForUpdate", json::object()).value()["rid"].get<std::uint32_t>();
  auto bytes_rid = call("downloadUpdate", {{"rid", update_rid}, {"onEvent", "__CHANNEL__:1"}}).value().get<std::uint32_t>();
  // A type that none of the updater's operations look for, as another service might store in the
  // same table.
  auto foreign_rid = table->add(std::make_shared<int>(3));

  // Here the first handle is right and the second is of the wrong kind; in the next call it is the
  // other way round. The error names the handle that did not fit.
  auto a = call("installDownloadedUpdate", {{"updateRid", update_rid}, {"bytesRid", update_rid}});
  EXPECT_EQ(a.payload, "The resource id " + std::to_string(update_rid) + " is invalid.");
  a = call("installDownloadedUpdate", {{"updateRid", bytes_rid}, {"bytesRid", bytes_rid}});
  EXPECT_EQ(a.payload, "The resource id " + std::to_string(bytes_rid) + " is invalid.");
  a = call("downloadUpdate", {{"rid", foreign_rid}, {"onEvent", "__CHANNEL__:1"}});
  EXPECT_EQ(a.payload, "The resource id " + std::to_string(foreign_rid) + " is invalid.");
  EXPECT_TRUE(launcher.shell.empty());

  // The same two handles in their proper places still work, so the refused calls have not used
  // them up.
  a = call("installDownloadedUpdate", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
  ASSERT_TRUE(a.ok) << a.payload;
  EXPECT_EQ(launcher.shell.size(), 1u);
}

TEST_F(ServiceTest, InstallUpdateDownloadsVerifiesAndStartsTheInstaller) {
  int cleanups = 0;
  std::vector<std::string> left;  // the temporary folder's entries at the exit clean-up
  exit.set_cleanup_hook([&] {
    ++cleanups;
    // Listed before the table is cleared. Afterwards, a download folder that the service had
    // failed to remove would be deleted along with its handle, and the list would hide it.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) left.push_back(entry.path().filename().string());
    table->clear();
  });
  offer_update();
  serve_package();
  auto rid = call("checkForUpdate", json::object()).value()["rid"];
  auto a = call("installUpdate", {{"rid", rid}, {"onEvent", "__CHANNEL__:3"}});
  ASSERT_TRUE(a.ok) << a.payload;
  ASSERT_EQ(launcher.shell.size(), 1u);
  // The last "a" is the startup argument given to the exit controller, handed to the installer
  // after /ARGS.
  EXPECT_EQ(launcher.shell[0].parameters, "/P /R /UPDATE /ARGS a");
  EXPECT_EQ(launcher.exits, std::vector<int>{0});
  EXPECT_EQ(cleanups, 1);
  // Emptied by the clean-up hook above, which ran once before the exit with code 0 was recorded.
  EXPECT_EQ(table->size(), 0u);
  // Only the installer's folder is left; the download's went before the process ended.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("Velumo-1.0.2-updater-")) << left[0];
}

TEST_F(ServiceTest, InstallRefusesATamperedPackage) {
  offer_update();
  test::FakeResponse tampered;
  // One byte more than the bytes that were signed.
  tampered.chunks = {package + "!"};
  http->script(kPackageUrl, tampered);
  auto rid = call("checkForUpdate", json::object()).value()["rid"];
  auto a = call("installUpdate", {{"rid", rid}, {"onEvent", "__CHANNEL__:3"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "The signature verification failed");
  EXPECT_TRUE(launcher.shell.empty());
  // A refused package must not stay on disk, nor may an installer folder be left for it.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// The Linux program: the package tool runs while the call waits, and the call answers with
// the tool's outcome; the program is not ended (the page restarts it).
class LinuxServiceTest : public ServiceTest {
 protected:
  LinuxServiceTest() {
    platform = Platform::kLinux;
    // Must match the target "linux" that SetUp sets for this platform, or the scripted response
    // would lie under a URL nobody asks for. The package below opens like a Debian package: the
    // `ar` mark, then the member debian-binary with the format version 2.0.
    endpoint = "https://a.example/version/linux/x86_64/1.0.1";
    package = std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") + "data";
  }
};

TEST_F(LinuxServiceTest, TheToolsFailureReachesThePageAndATryAgainCanSucceed) {
  // The output ends in a line break that the error message below no longer has.
  launcher.tool_result = platform::ToolOutcome{100, 0, "Reading package lists...\nE: Sub-process /usr/bin/dpkg returned an error code (1)\n"};
  offer_update();
  serve_package();
  // The only check in this test. Both installs use its handle, so a failed install has to leave
  // the pending update in the table.
  auto rid = call("checkForUpdate", json::object()).value()["rid"];
  auto failed = call("installUpdate", {{"rid", rid}, {"onEvent", "__CHANNEL__:3"}});
  ASSERT_TRUE(failed.answered);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.payload,
            "apt-get install failed with exit status 100: Reading package lists...\n"
            "E: Sub-process /usr/bin/dpkg returned an error code (1)");
  ASSERT_EQ(launcher.runs.size(), 1u);
  // The command is started through pkexec, which asks for the right to run it as root.
  EXPECT_EQ(launcher.runs[0].front(), "/usr/bin/pkexec");

  // The same pending update again, now with a tool that succeeds: null, and the program runs on.
  launcher.tool_result = platform::ToolOutcome{};
  // The first attempt left no download to reuse, so the second one fetches the package again and
  // needs a response of its own.
  serve_package();
  auto installed = call("installUpdate", {{"rid", rid}, {"onEvent", "__CHANNEL__:4"}});
  ASSERT_TRUE(installed.ok) << installed.payload;
  EXPECT_EQ(installed.payload, "null");
  // One run for the failure and one for the success; the list keeps growing over the test.
  EXPECT_EQ(launcher.runs.size(), 2u);
  EXPECT_TRUE(launcher.exits.empty());
  EXPECT_TRUE(launcher.shell.empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "neither the download nor the installer's folder is left";
}

TEST(ProcessServiceTest, ExitAndRestartArguments) {
  FakeLauncher launcher;
  process::ExitController exit{launcher, {"/opt/velumo/velumo"}};
  std::vector<int> loop;
  // Collects the requested codes instead of ending a loop, so one test can ask for several exits
  // in a row.
  exit.set_loop_exit_request([&](int code) {
    loop.push_back(code);
    return true;
  });
  process::ProcessService service(exit);
  // The responder writes to a local variable by reference, so this works only for handlers that
  // answer before they return.
  auto run = [&](const std::string& op, json args) {
    Answer answer;
    bridge::InvokeRequest request;
    request.operation = op;
    request.args = std::move(args);
    bridge::Responder responder([&](bool ok, std::string payload) {
      answer = {true, ok, std::move(payload)};
    });
    for (auto& [name, operation] : service.handlers()) {
      if (name == op) operation.handler(std::move(request), responder);
    }
    return answer;
  };
  EXPECT_EQ(run("exitApp", json::object()).payload, "command exitApp missing required key code");
  // 2147483648 is 2^31, one more than an i32 can hold, and is refused as a bad value; 1.5 below is
  // refused for its type.
  EXPECT_EQ(run("exitApp", {{"code", 2147483648LL}}).payload,
            "invalid args `code` for command `exitApp`: invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(run("exitApp", {{"code", 1.5}}).payload,
            "invalid args `code` for command `exitApp`: invalid type: floating point `1.5`, expected i32");
  // None of the three refused calls may have asked for an exit.
  EXPECT_TRUE(loop.empty());
  EXPECT_EQ(run("exitApp", {{"code", -3}}).payload, "null");
  EXPECT_EQ(run("restartApp", json::object()).payload, "null");
  // A restart takes the same way out as an exit, with a code of its own. The controller remembers
  // the wish as well.
  EXPECT_EQ(loop, (std::vector<int>{-3, process::kRestartExitCode}));
  EXPECT_TRUE(exit.restart_requested());
}

}  // namespace
}  // namespace velumo::updater
