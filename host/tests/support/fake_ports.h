#pragma once
// Ports made of fakes, for building the program's real app::HostServices in a unit test
// (tests/support/program.h): nothing in them touches the desktop, a bus, the network or a
// window. The shell's ports fail or make nothing: no test runs the window through them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/ports.h"

namespace velumo::test {

// Keeps the one token in memory.
class MemorySecretStore : public platform::SecretStore {
 public:
  Result<void> remember(const std::string& token) override {
    kept = token;
    return {};
  }
  Result<std::optional<std::string>> recall() override { return kept; }
  Result<void> forget() override {
    kept.reset();
    return {};
  }
  std::optional<std::string> kept;
};

// Records what was put on the clipboard.
class RecordingClipboard : public platform::Clipboard {
 public:
  Result<void> put_image(std::string mime, std::vector<std::uint8_t> bytes) override {
    puts.emplace_back(std::move(mime), std::move(bytes));
    return {};
  }
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> puts;
};

// Records the notices and reports each shown.
class RecordingNotifier : public platform::Notifier {
 public:
  void show(platform::Notice notice, std::function<void(Result<void>)> done) override {
    shown.push_back(std::move(notice));
    done({});
  }
  std::vector<platform::Notice> shown;
};

// Records the paths asked for and reports each shown.
class RecordingFileManager : public platform::FileManager {
 public:
  void show_item(const std::string& path, std::function<void(Result<void>)> done) override {
    shown.push_back(path);
    done({});
  }
  void open_folder(const std::string& path, std::function<void(Result<void>)> done) override {
    opened.push_back(path);
    done({});
  }
  std::vector<std::string> shown;
  std::vector<std::string> opened;
};

// Records the pictures dragged.
class RecordingPictureDrag : public platform::PictureDrag {
 public:
  Result<void> start(platform::DraggedPicture picture) override {
    started.push_back(std::move(picture));
    return {};
  }
  std::vector<platform::DraggedPicture> started;
};

// Decodes nothing: "no image decoder in this test".
class NoImageDecoder : public platform::ImageDecoder {
 public:
  using ImageDecoder::decode;
  Result<images::Image> decode(std::span<const std::uint8_t>, const SizeCheck&) const override {
    return fail("no image decoder in this test");
  }
};

// A desktop without a tray: every icon fails with "no tray in this test".
class NoTray : public platform::SystemTray {
 public:
  Result<std::unique_ptr<platform::TrayIcon>> add(const platform::TrayIconState&,
                                                  std::function<void(platform::TrayClick)>) override {
    return fail("no tray in this test");
  }
};

// Every port a fake of tests/support/ (launcher, HTTP client, dialogs) or of this header,
// but the file system, which is the backend's real one (support/system_files.h); work
// posted to the main thread runs at once; folder environments are empty.
[[nodiscard]] platform::Ports fake_ports();

}  // namespace velumo::test
