#include "backends/windows/shell/win_dialogs.h"

#include <system_error>
#include <thread>
#include <utility>

#include "backends/windows/shell/item_dialog.h"
#include "backends/windows/shell/task_dialog.h"
#include "backends/windows/shell/win_main_loop.h"

namespace velumo::platform {
namespace {

// Runs `show` on a new thread and hands its answer to `done` on the main thread; when no
// thread can be had, `done` gets `failed` (the port's "could not be shown").
template <typename Answer, typename Show>
void on_dialog_thread(Show show, std::function<void(Answer)> done, Answer failed) {
  try {
    std::thread([show = std::move(show), done]() mutable {
      Answer answer = show();
      post_to_main([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    }).detach();
  } catch (const std::system_error&) {
    post_to_main([done = std::move(done), failed = std::move(failed)]() mutable { done(std::move(failed)); });
  }
}

class WinDialogs final : public Dialogs {
 public:
  explicit WinDialogs(std::function<HWND()> owner) : owner_(std::move(owner)) {}

  void show_file_dialog(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) override {
    // The owner is read on the main thread, where the window lives.
    post_to_main([owner = owner_, request = std::move(request), done = std::move(done)]() mutable {
      HWND window = owner ? owner() : nullptr;
      on_dialog_thread<std::vector<std::string>>(
          [setup = win_shell::item_dialog_setup(request), window] { return win_shell::show_item_dialog(setup, window); },
          std::move(done), {});
    });
  }

  void show_message_dialog(MessageDialogRequest request, std::function<void(int)> done) override {
    post_to_main([owner = owner_, request = std::move(request), done = std::move(done)]() mutable {
      HWND window = owner ? owner() : nullptr;
      on_dialog_thread<int>(
          [setup = win_shell::task_dialog_setup(request), window] { return win_shell::show_task_dialog(setup, window); },
          std::move(done), kDialogFailed);
    });
  }

 private:
  std::function<HWND()> owner_;
};

}  // namespace

std::unique_ptr<Dialogs> make_win_dialogs(std::function<HWND()> owner) {
  return std::make_unique<WinDialogs>(std::move(owner));
}

}  // namespace velumo::platform
