#pragma once
// Port: what the page may ask about the main window and its web view, and the window's
// events. Plain values only; the GTK backend implements it in
// backends/linux/gtk/gtk_window_queries.cpp. Positions and sizes are physical pixels as the
// display server reports them (logical pixels × the scale factor). Every method runs on
// the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velumo::platform {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct MonitorInfo {
  std::string name;  // the model the display server reports; empty when it reports none
  Point position;
  Size size;
  double scale_factor = 1;
  Point work_position;  // the part not taken by panels and docks
  Size work_size;
};

struct WindowFlags {
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
};

// Something that happened to the window; only the fields of its kind are set.
struct WindowEvent {
  enum class Kind { Focus, Resized, Moved, ThemeChanged, ExitRequested };
  Kind kind = Kind::Focus;
  bool focused = false;   // Focus
  Size size;              // Resized: the inner size
  Point position;         // Moved: the inner position
  std::string theme;      // ThemeChanged: "dark" or "light"
};

class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  [[nodiscard]] virtual double scale_factor() = 0;
  // The client area (inside the frame) and the whole window with its frame, in screen
  // coordinates.
  [[nodiscard]] virtual Point inner_position() = 0;
  [[nodiscard]] virtual Point outer_position() = 0;
  [[nodiscard]] virtual Size inner_size() = 0;
  [[nodiscard]] virtual Size outer_size() = 0;
  [[nodiscard]] virtual WindowFlags flags() = 0;
  [[nodiscard]] virtual std::string title() = 0;
  // "dark" or "light", from the desktop's setting.
  [[nodiscard]] virtual std::string theme() = 0;
  // nullopt where the display server names none.
  [[nodiscard]] virtual std::optional<MonitorInfo> current_monitor() = 0;
  [[nodiscard]] virtual std::optional<MonitorInfo> primary_monitor() = 0;
  [[nodiscard]] virtual std::vector<MonitorInfo> monitors() = 0;
  // The monitor whose area holds the physical screen point; nullopt when none does.
  [[nodiscard]] virtual std::optional<MonitorInfo> monitor_at(Point point) = 0;
  [[nodiscard]] virtual Point cursor_position() = 0;
  // Maximises the window, or restores it when it is maximised.
  virtual void toggle_maximize() = 0;
  // The web view relative to the window's client area, and its size.
  [[nodiscard]] virtual Point webview_position() = 0;
  [[nodiscard]] virtual Size webview_size() = 0;
  // Reports the window's events to `sink` from now on (main thread). The first call
  // connects the toolkit's signals; until then nothing is watched.
  virtual void watch(std::function<void(const WindowEvent&)> sink) = 0;
};

}  // namespace velumo::platform
