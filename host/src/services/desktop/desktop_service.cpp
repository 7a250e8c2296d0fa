#include "services/desktop/desktop_service.h"

#include "bridge/operation_table.h"
#include "core/percent.h"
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
  if (auto allowed = state->notices.take(); !allowed) return reply.reject(allowed.error().message);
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

// dragPicture: the bytes as copyImageToClipboard's, the file's name percent-encoded in the
// "name" header. The file is written on a file worker; the drag starts on the main thread,
// and the call answers once it has (not when the picture is dropped).
void drag_picture(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  const auto header = call.headers.find("name");
  const std::string name = header == call.headers.end() ? "" : percent_decode_bytes(header->second);
  auto image = read_image_copy(call);
  if (!image) return reply.reject(image.error().message);
  state->executor.spawn([state, reply, name, image = std::move(*image)]() mutable {
    auto path = bridge::guarded<std::string>(State::kService, [&] { return state->drag_files->write(name, image.bytes); });
    state->executor.post_to_main([state, reply, path = std::move(path), image = std::move(image)]() mutable {
      if (!path) return reply.reject(path.error().message);
      auto started = state->drag->start({*path, std::move(image.mime), std::move(image.bytes)});
      if (started) reply.resolve_null();
      else reply.reject(started.error().message);
    });
  });
}

// Velumo's own page only: no other page may put pictures on the clipboard, show notices
// in the program's name, open the file manager or write drag files.
using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"copyImageToClipboard", Access::AppPageOnly, bridge::here<State, copy_image_to_clipboard>},
    {"notify", Access::AppPageOnly, notify},
    {"showSavedFile", Access::AppPageOnly, show_saved},
    {"dragPicture", Access::AppPageOnly, drag_picture},
};

}  // namespace

DesktopService::DesktopService(DesktopPorts ports, std::shared_ptr<const fs::SavedFile> saved,
                               platform::FolderEnvironment folders, Executor& executor, NoticeLimit::Clock now)
    : state_(std::make_shared<State>(State{std::move(ports.clipboard), std::move(ports.notifier),
                                           std::move(ports.files), std::move(ports.drag), std::move(saved),
                                           std::make_shared<DragFiles>(std::move(folders), std::move(ports.file_system)), executor,
                                           NoticeLimit(std::move(now))})) {}

bridge::OperationRows DesktopService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::desktop
