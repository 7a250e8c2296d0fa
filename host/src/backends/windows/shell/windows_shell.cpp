// The shell's run: one instance, the data folder, the loader, the environment with the
// browser arguments, the window, the controller and its web view, the event loop; and what
// the user is told when one of them is missing.
#include "backends/windows/shell/windows_shell.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/data_folder.h"
#include "backends/windows/shell/main_window.h"
#include "backends/windows/shell/single_instance.h"
#include "backends/windows/shell/start_problem_box.h"
#include "backends/windows/shell/webview2_loader.h"
#include "backends/windows/shell/webview_session.h"
#include "backends/windows/shell/win_main_loop.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform {
namespace {

using win_shell::ComPtr;
using win_shell::StartProblem;

// Set by start() once the environment request is accepted, and cleared by the window's destroyed
// event.
HWND g_main_window = nullptr;  // main thread only

// A start-up failure: what the user is told and what run() answers.
struct StartFailure {
  StartProblem problem;
  std::string error;
};

// Serves both ways the environment can fail: start() passes a refusal on the spot,
// on_environment() one that arrives through the callback.
StartFailure environment_failure(HRESULT result) {
  // The loader's answer when no runtime (or none new enough) is installed.
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return {StartProblem::MissingRuntime, "the WebView2 runtime is not installed: " + win_shell::hresult_text(result)};
  return {StartProblem::Other, "cannot create the web view environment: " + win_shell::hresult_text(result)};
}

// Builds the view in steps that the event loop drives: start() makes the window and asks for the
// environment, on_environment() asks for the controller, on_controller() attaches the session and
// calls on_ready_. Failures inside start() are returned to run_windows_shell, which shows them;
// later ones go through fail_late(), which shows them itself.
class WindowsShell final : public Shell {
 public:
  WindowsShell(ShellSettings settings, std::function<void(Shell&)> on_ready)
      : settings_(std::move(settings)), on_ready_(std::move(on_ready)) {}
  ~WindowsShell() override { close_view(); }

  // The window events, COM handlers and posted tasks capture this, so the object has to stay at
  // one address.
  WindowsShell(const WindowsShell&) = delete;
  WindowsShell& operator=(const WindowsShell&) = delete;

  void send_to_page(std::string json_message) override {
    // Before on_controller() has made the session, a message is dropped, not queued.
    if (session_) session_->send_to_page(std::move(json_message));
  }

  void quit(int status) override {
    post_to_main([this, status] {
      // run_windows_shell answers with this field, not with run_main_loop's return value, so it is
      // set together with the posted quit.
      exit_status_ = status;
      win_shell::end_main_loop(status);
    });
  }

  // Everything up to the event loop; the failure the user has been told about, if any.
  std::optional<StartFailure> start(const std::wstring& class_name, const std::wstring& data_folder,
                                    const win_shell::WebView2Loader& loader) {
    // The window comes first because the controller is later created inside its handle.
    auto window = win_shell::MainWindow::create(window_settings(class_name), window_events());
    if (!window) return StartFailure{StartProblem::Other, window.error().message};
    window_ = std::move(*window);

    auto options = Microsoft::WRL::Make<CoreWebView2EnvironmentOptions>();
    if (!options) return StartFailure{StartProblem::Other, "cannot create the web view environment: out of memory"};
    options->put_AdditionalBrowserArguments(win_shell::wide(kBrowserArguments).c_str());
    auto created = win_shell::make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); });
    // Success only means that the request was accepted; the environment itself arrives in
    // on_environment() once the loop dispatches messages.
    const HRESULT started = loader.create_environment(nullptr, data_folder.c_str(), options.Get(), created.Get());
    if (FAILED(started)) return environment_failure(started);
    g_main_window = window_->handle();
    // The window shows before it has a web view, so its events can fire while controller_ is still
    // null.
    window_->show();
    return std::nullopt;
  }

  // The failure that ended the loop, if one did.
  std::optional<StartFailure> late_failure() const { return late_failure_; }
  int exit_status() const { return exit_status_; }

 private:
  win_shell::MainWindowSettings window_settings(const std::wstring& class_name) const {
    win_shell::MainWindowSettings window;
    window.class_name = class_name;
    window.title = settings_.window.title;
    window.inner = {settings_.window.width, settings_.window.height};
    window.min_inner = {settings_.window.min_width, settings_.window.min_height};
    window.center = settings_.window.center;
    window.icon_rgba = settings_.icon_rgba;
    return window;
  }

  // Each handler that forwards to the controller checks for it first, as the window can be
  // resized, minimised or focused before the view exists. on_controller() makes up for what was
  // missed by reading the window's current state.
  win_shell::MainWindowEvents window_events() {
    win_shell::MainWindowEvents events;
    events.resized = [this](RECT client) {
      if (controller_) controller_->put_Bounds(client);
    };
    // A minimised window's view stops drawing and runs its timers less often.
    events.shown = [this](bool minimised) {
      if (controller_) controller_->put_IsVisible(minimised ? FALSE : TRUE);
    };
    // WebView2 does not notice by itself that its parent moved; some of its dialogs and its
    // accessibility support need the new screen position.
    events.moved = [this] {
      if (controller_) controller_->NotifyParentWindowPositionChanged();
    };
    // Without this the keyboard focus would stay on the parent window and typing would not reach
    // the page.
    events.focused = [this] {
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    };
    // Closing the only window ends the program with the loop's status.
    events.destroyed = [this] {
      g_main_window = nullptr;
      close_view();
      win_shell::end_main_loop(exit_status_);
    };
    return events;
  }

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (!window_) return S_OK;  // closed meanwhile
    if (FAILED(result) || !environment) {
      // A success code with a null environment would be worded as a success, so E_POINTER stands
      // in for it.
      fail_late(environment_failure(FAILED(result) ? result : E_POINTER));
      return S_OK;
    }
    // The callback's argument is only lent; the ComPtr takes its own reference, which
    // on_controller() needs when it attaches the session.
    environment_ = environment;
    auto made = win_shell::make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this](HRESULT made_result, ICoreWebView2Controller* controller) {
          return on_controller(made_result, controller);
        });
    // As with the environment, a failure here is an immediate refusal; the outcome of an accepted
    // request goes to on_controller().
    if (HRESULT started = environment_->CreateCoreWebView2Controller(window_->handle(), made.Get()); FAILED(started))
      fail_late({StartProblem::Other, "cannot create the web view: " + win_shell::hresult_text(started)});
    return S_OK;
  }

  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (!window_) return S_OK;
    if (FAILED(result) || !controller) {
      fail_late({StartProblem::Other,
                 "cannot create the web view: " + win_shell::hresult_text(FAILED(result) ? result : E_POINTER)});
      return S_OK;
    }
    controller_ = controller;
    ComPtr<ICoreWebView2> view;
    if (HRESULT got = controller_->get_CoreWebView2(view.GetAddressOf()); FAILED(got) || !view) {
      fail_late({StartProblem::Other,
                 "cannot create the web view: " + win_shell::hresult_text(FAILED(got) ? got : E_POINTER)});
      return S_OK;
    }
    // Stored before attach(), so that close_view() can detach the session if attaching fails.
    session_ = std::make_unique<win_shell::WebViewSession>(session_settings());
    if (auto attached = session_->attach(environment_, view); !attached) {
      fail_late({StartProblem::Other, attached.error().message});
      return S_OK;
    }
    RECT client{};
    // Brings the new view in line with the window, whose size and minimised state may have changed
    // while the controller was being made.
    GetClientRect(window_->handle(), &client);
    controller_->put_Bounds(client);
    controller_->put_IsVisible(IsIconic(window_->handle()) ? FALSE : TRUE);
    // Only the foreground window passes focus on, so a slow start does not pull the keyboard away
    // from another program.
    if (GetForegroundWindow() == window_->handle()) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    // Comes last, when the session is attached and the view has its bounds, so the callback can
    // already use send_to_page().
    if (on_ready_) on_ready_(*this);
    return S_OK;
  }

  // Copies out of settings_ rather than moving, since fail_late() still needs the window title for
  // its message box.
  win_shell::SessionSettings session_settings() {
    win_shell::SessionSettings session;
    session.origins = win_shell::web_origins(settings_.app_scheme, settings_.ipc_scheme);
    session.user_scripts = settings_.user_scripts;
    session.serve_asset = settings_.serve_asset;
    session.on_bridge_call = settings_.on_bridge_call;
    session.on_page_gone = settings_.on_page_gone;
    session.failed = [this](std::string error) { fail_late({StartProblem::Other, std::move(error)}); };
    return session;
  }

  // Setting the view up failed inside the loop (or its browser process ended): the window
  // goes, the user is told, and the loop ends with status 1.
  void fail_late(StartFailure failure) {
    // The message box below runs its own message loop, in which further failure callbacks can
    // arrive. The first failure is recorded before the box opens, and later ones return here, so
    // the user sees one box.
    if (late_failure_) return;
    late_failure_ = failure;
    if (window_) ShowWindow(window_->handle(), SW_HIDE);
    close_view();
    win_shell::show_start_problem(failure.problem, failure.error, settings_.window.title);
    // If the window is destroyed after this, its destroyed event posts a quit with exit_status_,
    // which then also carries 1.
    exit_status_ = 1;
    // Posted after the box has closed, because a pending quit message would end the box's own loop
    // at once.
    win_shell::end_main_loop(1);
  }

  // Can run several times: from the destroyed event, from fail_late() and from the destructor. The
  // controller is closed once, as the pointer is null afterwards, but detach() is called on each
  // run. The session object itself is kept, because fail_late() may be running inside its failed
  // callback.
  void close_view() {
    if (session_) session_->detach();
    if (controller_) controller_->Close();
    controller_.Reset();
    environment_.Reset();
  }

  ShellSettings settings_;
  std::function<void(Shell&)> on_ready_;
  std::unique_ptr<win_shell::MainWindow> window_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  std::unique_ptr<win_shell::WebViewSession> session_;
  std::optional<StartFailure> late_failure_;
  // Stays 0 when the user simply closes the window; quit() and fail_late() change it.
  int exit_status_ = 0;
};

// COM for the main thread (a single-threaded apartment, with OLE's drag and drop and
// clipboard), for as long as the shell runs.
class OleApartment {
 public:
  OleApartment() : result_(OleInitialize(nullptr)) {}
  ~OleApartment() {
    // S_FALSE, for a thread that was already initialised, counts as success and must be balanced
    // too.
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleApartment(const OleApartment&) = delete;
  OleApartment& operator=(const OleApartment&) = delete;
  [[nodiscard]] HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// For failures before a WindowsShell exists: shows the box and turns the same text into the error
// result.
Result<int> told_user(const ShellSettings& settings, const StartFailure& failure) {
  win_shell::show_start_problem(failure.problem, failure.error, settings.window.title);
  return fail(failure.error);
}

}  // namespace

HWND main_window_handle() { return g_main_window; }

std::string webview2_version() { return win_shell::webview2_shell_version(); }

PageOrigins webview2_page_origins() {
  const win_shell::WebOrigins origins = win_shell::web_origins("velumo", "ipc");
  return {origins.app, origins.ipc_base, "windows"};
}

Result<int> run_windows_shell(ShellSettings settings, std::function<void(Shell&)> on_ready) {
  // Declared first and so destroyed last: the shell releases its COM pointers while the apartment
  // still stands.
  OleApartment apartment;
  if (FAILED(apartment.result()))
    return told_user(settings, {StartProblem::Other, "cannot initialise COM on the main thread: " +
                                                         win_shell::hresult_text(apartment.result())});
  if (!win_shell::start_main_loop())
    return told_user(
        settings, {StartProblem::Other, "cannot start the main loop: " + win_shell::win32_error_text(GetLastError())});

  // A second start with the same identifier derives the same class name, so bring_forward gets the
  // name that the running program gave its window.
  const std::wstring class_name = win_shell::wide(settings.identifier) + L".main";
  win_shell::SingleInstance instance(settings.identifier);
  if (instance.another_runs()) {
    win_shell::bring_forward(class_name);
    std::fprintf(stderr, "velumo: already running; its window was brought to the front\n");
    return 0;
  }
  auto data_folder = win_shell::make_data_folder(settings.identifier);
  if (!data_folder) return told_user(settings, {StartProblem::Other, data_folder.error().message});
  auto loader = win_shell::load_webview2_loader();
  if (!loader) return told_user(settings, {StartProblem::MissingLoader, loader.error().message});

  // Copied because settings is moved into the shell on the next line, and the failure box needs
  // the title after the shell is gone.
  const std::string caption = settings.window.title;
  auto shell = std::make_unique<WindowsShell>(std::move(settings), std::move(on_ready));
  if (auto failure = shell->start(class_name, *data_folder, *loader)) {
    shell.reset();  // the window goes before the box shows
    win_shell::show_start_problem(failure->problem, failure->error, caption);
    return fail(failure->error);
  }
  win_shell::run_main_loop();
  // Checked before the status, so a late failure becomes an error result instead of a plain 1.
  // fail_late() has already told the user, so no box is shown here.
  if (auto failure = shell->late_failure()) return fail(failure->error);
  return shell->exit_status();
}

}  // namespace velumo::platform
