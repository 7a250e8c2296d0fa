#include "services/desktop/desktop_service.h"

#include "bridge/operation_table.h"
#include "services/desktop/image_copy.h"
#include "services/desktop/notice_text.h"
#include "services/desktop/show_saved_file.h"

namespace velumo::desktop {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using bridge::Responder;
using State = DesktopService::State;

Answer copy_image_to_clipboard(State& state, InvokeRequest& call) {
  VELUMO_TRY(image, read_image_copy(call));
  VELUMO_TRY_VOID(state.clipboard->put_image(std::move(image.mime), std::move(image.bytes)));
  return nullptr;
}

// Answers once the notification server has taken the notice (or refused it).
void notify(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto notice = read_notice(call);
  if (!notice) return reply.reject(notice.error().message);
  state->notifier->show(std::move(*notice), [reply](Result<void> sent) {
    if (sent) reply.resolve_null();
    else reply.reject(sent.error().message);
  });
}

// Takes no arguments: the file is the one the page saved last, never a path it names.
void show_saved(const std::shared_ptr<State>& state, InvokeRequest, Responder reply) {
  show_saved_file(*state->files, state->saved->last(), [state, reply](Result<void> shown) {
    if (shown) reply.resolve_null();
    else reply.reject(shown.error().message);
  });
}

// Velumo's own page only: no other page may put pictures on the clipboard, show notices
// in the program's name or open the file manager.
using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"copyImageToClipboard", Access::AppPageOnly, bridge::here<State, copy_image_to_clipboard>},
    {"notify", Access::AppPageOnly, notify},
    {"showSavedFile", Access::AppPageOnly, show_saved},
};

}  // namespace

DesktopService::DesktopService(std::shared_ptr<platform::Clipboard> clipboard,
                               std::shared_ptr<platform::Notifier> notifier,
                               std::shared_ptr<platform::FileManager> files, std::shared_ptr<const fs::SavedFile> saved)
    : state_(std::make_shared<State>(
          State{std::move(clipboard), std::move(notifier), std::move(files), std::move(saved)})) {}

bridge::OperationRows DesktopService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::desktop
