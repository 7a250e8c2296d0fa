/*
 * Fills a complete set of ports for services that run without a desktop. The members that keep a
 * record or an answer do so in memory, while file access goes to the real file system. A test that
 * wants to script one fake can replace that member in the returned value before handing it on.
 */
#include "support/fake_ports.h"

#include <memory>

#include "support/fake_dialogs.h"
#include "support/fake_http_client.h"
#include "support/fake_launcher.h"
#include "support/system_files.h"

namespace velumo::test {

platform::Ports fake_ports() {
  platform::Ports ports;
  // The task has finished when post_to_main returns, so no event loop is needed.
  ports.post_to_main = [](std::function<void()> task) { task(); };
  ports.shell_version = "FakeShell 1.0";
  ports.launcher = std::make_unique<FakeLauncher>();
  ports.file_system = system_files();
  ports.http = std::make_shared<FakeHttpClient>();
  ports.dialogs = std::make_shared<FakeDialogs>();
  ports.secrets = std::make_shared<MemorySecretStore>();
  ports.image_decoder = std::make_shared<NoImageDecoder>();
  ports.clipboard = std::make_shared<RecordingClipboard>();
  ports.notifier = std::make_shared<RecordingNotifier>();
  ports.file_manager = std::make_shared<RecordingFileManager>();
  ports.picture_drag = std::make_shared<RecordingPictureDrag>();
  ports.tray = [](menus::MenuModel&) -> std::unique_ptr<platform::SystemTray> { return std::make_unique<NoTray>(); };
  // Fails without calling the function that would receive the shell.
  ports.shell.run = [](platform::ShellSettings, std::function<void(platform::Shell&)>) -> Result<int> {
    return fail("no window in this test");
  };
  ports.shell.window_queries = [] { return std::unique_ptr<platform::WindowQueries>(); };
  ports.shell.menu_view = [](menus::MenuModel&, int, int) { return std::unique_ptr<platform::MenuView>(); };
  return ports;
}

}  // namespace velumo::test
