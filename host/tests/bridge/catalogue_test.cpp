// The registry the program builds against the permission catalogue: every operation a
// service registers is in the catalogue under that service (or is one of the token
// store's), and every granted catalogue row is answered by a handler, unless it is in
// the list of operations not built yet below. A granted row with neither would let the
// page through the gate only to hear "not found"; a handler outside the catalogue could
// never be called.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/host_operations.h"
#include "support/fake_dialogs.h"
#include "support/fake_http_client.h"
#include "support/fake_launcher.h"
#include "support/inline_executor.h"
#include "support/minisign_keys.h"
#include "bridge/permissions.h"
#include "services/desktop/desktop_service.h"
#include "services/dialog/dialog_service.h"
#include "services/fs/fs_service.h"
#include "services/process/process_service.h"
#include "services/updater/updater_service.h"
#include "services/window/window_service.h"  // window queries
// events, paths, images
#include "services/events/events_service.h"
#include "services/images/images_service.h"
#include "services/paths/paths_service.h"
#include "services/menus/menus_service.h"
#include "services/tray/tray_service.h"

namespace velumo::bridge {
namespace {

// Granted operations the host does not answer yet (none now). A granted operation added to
// the catalogue before its handler goes here; strike it off when the handler is registered
// (the test then asks for it).
const std::set<std::string, std::less<>> kNotBuiltYet = {};

class NoSecrets : public platform::SecretStore {
 public:
  Result<void> remember(const std::string&) override { return {}; }
  Result<std::optional<std::string>> recall() override { return std::nullopt; }
  Result<void> forget() override { return {}; }
};

// events, paths, images: a decoder that is never reached here
struct NoImages : platform::ImageDecoder {
  Result<images::Image> decode(std::span<const std::uint8_t>) const override { return fail("no decoder"); }
};

// Who registered an operation: a catalogue owner, or the token store (outside it).
struct Registered {
  std::optional<Owner> owner;
};

// The services as the program registers them, each port a fake.
class ProgramRegistry : public ::testing::Test {
 protected:
  test::FakeLauncher launcher;
  process::ExitController exit{launcher, {"/opt/velumo/velumo"}};
  test::InlineExecutor executor;
  std::shared_ptr<FsScope> scope = std::make_shared<FsScope>(std::vector<std::string>{}, std::vector<std::string>{});
  std::map<std::string, Registered> registered;

  void add(std::optional<Owner> owner, const std::vector<std::pair<std::string, Handler>>& handlers) {
    for (const auto& [name, handler] : handlers) {
      EXPECT_FALSE(registered.contains(name)) << name << " is registered twice";
      registered[name] = Registered{owner};
    }
  }
  void add(std::optional<Owner> owner, const OperationRegistry& operations) {
    add(owner, std::vector<std::pair<std::string, Handler>>(operations.begin(), operations.end()));
  }

  void SetUp() override {
    process::ProcessService process_service(exit);
    add(Owner::Process, process_service.handlers());

    auto settings = updater::read_settings(nlohmann::json{{"pubkey", test::MinisignKeyPair::generate().pubkey_setting()},
                                                          {"endpoints", {"https://a.example/{{target}}"}}});
    ASSERT_TRUE(settings) << settings.error().message;
    updater::UpdaterService updater_service(*settings, updater::UpdaterContext{},
                                            std::make_shared<test::FakeHttpClient>(), exit, executor, "/tmp");
    add(Owner::Updater, updater_service.handlers());

    dialog::DialogService dialog_service(std::make_shared<test::FakeDialogs>(), scope, "Velumo");
    add(Owner::Dialog, dialog_service.handlers());

    fs::FsService fs_service(scope, platform::FolderEnvironment{}, executor);
    add(Owner::Fs, fs_service.handlers());

    // window queries
    window::WindowService window_service;
    add(Owner::Shell, window_service.handlers());

    OperationRegistry tokens;
    register_token_store(tokens, executor, std::make_shared<NoSecrets>());
    add(std::nullopt, tokens);

    // The desktop service (clipboard, notices): outside the catalogue, app page only.
    desktop::DesktopService desktop_service(nullptr, nullptr);
    add(std::nullopt, desktop_service.handlers());

    OperationRegistry shell;
    register_shell_operations(shell, AppInfo{"Velumo", "1.0.0", "cz.qov.velumo", "2.44", std::nullopt});
    add(Owner::Shell, shell);

    // events, paths, images: the shell's rows in the catalogue
    events::EventsService events_service;
    add(Owner::Shell, events_service.handlers());
    paths::PathsService paths_service(platform::FolderEnvironment{}, executor);
    add(Owner::Shell, paths_service.handlers());
    images::ImagesService images_service(std::make_shared<NoImages>(), scope, executor);
    add(Owner::Shell, images_service.handlers());
    // menus, tray
    menus::MenusService menus_service(nullptr);
    add(Owner::Shell, menus_service.handlers());
    tray::TrayService tray_service(nullptr, nullptr);
    add(Owner::Shell, tray_service.handlers());
  }
};

TEST_F(ProgramRegistry, EveryHandlerIsInTheCatalogueUnderItsService) {
  ASSERT_FALSE(registered.empty());
  for (const auto& [name, who] : registered) {
    const OperationInfo* row = find_operation(name);
    if (!who.owner) {
      EXPECT_TRUE(is_app_page_operation(name)) << name;
      EXPECT_EQ(row, nullptr) << name << " is for the app page only and must stay out of the catalogue";
      continue;
    }
    ASSERT_NE(row, nullptr) << name << " is registered but in no catalogue row";
    EXPECT_EQ(row->owner, *who.owner) << name;
  }
}

TEST_F(ProgramRegistry, EveryGrantedOperationIsAnsweredOrListedAsNotBuilt) {
  for (const OperationInfo& row : operation_catalogue()) {
    const bool handled = registered.contains(std::string(row.name));
    const bool not_built = kNotBuiltYet.contains(row.name);
    if (row.granted) EXPECT_NE(handled, not_built) << row.name << (handled ? ": built, strike it off the list" : ": granted, but nothing answers it");
    else EXPECT_FALSE(not_built) << row.name << " is not granted";
  }
  for (const auto& name : kNotBuiltYet) EXPECT_NE(find_operation(name), nullptr) << name << " is in no catalogue row";
  for (const auto& name : {"rememberToken", "recallToken", "forgetToken", "copyImageToClipboard", "notify"}) EXPECT_TRUE(registered.contains(name)) << name;
}

}  // namespace
}  // namespace velumo::bridge
