/*
 * Answers the page's three dialog calls. Each handler reads its arguments, rejects bad ones before
 * any dialog appears, and passes the platform a callback that replies once the dialog closes. The
 * file callbacks put the chosen paths on the scope's grant list before they answer, so the page
 * does not learn a path it has no grant for.
 */
#include "services/dialog/dialog_service.h"

#include "bridge/operation_table.h"
#include "services/dialog/file_dialog.h"
#include "services/dialog/message_dialog.h"

namespace velumo::dialog {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using bridge::Responder;
using State = DialogService::State;

// The answer to a closed save dialog: the chosen path, granted, or null when cancelled.
Answer saved(bridge::FsScope& scope, const std::vector<std::string>& paths, const std::string& extension) {
  if (paths.empty()) return nullptr;
  // The backend appends the extension before it asks about replacing; this only covers
  // one that does not.
  const std::string path = platform::with_default_extension(paths.front(), extension);
  // The path with its extension is granted, because that is the one the page receives: for "a"
  // with extension "png", a grant of "a" alone would not name the file returned.
  VELUMO_TRY_VOID(grant_chosen(scope, path));
  return path;
}

// The answer to a closed open dialog: the chosen path(s), granted, or null when cancelled.
Answer opened(bridge::FsScope& scope, const std::vector<std::string>& paths, bool multiple) {
  if (paths.empty()) return nullptr;
  // Stops at the first path that cannot be granted and answers with that error; grants made for
  // earlier paths in the list stay.
  for (const auto& path : paths) VELUMO_TRY_VOID(grant_chosen(scope, path));
  // The shape follows the request, not the number chosen: with `multiple` set, a single file still
  // comes back as a list.
  if (multiple) return paths;
  return paths.front();
}

void show_save_dialog(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto options = read_file_dialog_options(call);
  if (!options) return reply.reject(options.error().message);
  platform::FileDialogRequest dialog = file_dialog_request(*options, platform::FileDialogRequest::Mode::Save);
  // Copied out before `dialog` is moved away; the callback needs it later. An empty string stands
  // for no default extension.
  const std::string extension = dialog.default_extension.value_or("");
  // Holding `state` keeps the scope alive until the dialog closes, even if the service is gone by
  // then.
  state->dialogs->show_file_dialog(std::move(dialog), [state, reply, extension](std::vector<std::string> paths) {
    bridge::answer(reply, saved(*state->scope, paths, extension));
  });
}

void show_open_dialog(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto options = read_file_dialog_options(call);
  if (!options) return reply.reject(options.error().message);
  const bool multiple = options->multiple;
  platform::FileDialogRequest dialog = file_dialog_request(*options, platform::FileDialogRequest::Mode::Open);
  state->dialogs->show_file_dialog(std::move(dialog), [state, reply, multiple](std::vector<std::string> paths) {
    bridge::answer(reply, opened(*state->scope, paths, multiple));
  });
}

void show_message_dialog(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto read = read_message_request(call, state->product_name);
  if (!read) return reply.reject(read.error().message);
  // A copy, since the request below is still built from `read` while the callback needs the
  // buttons to turn the outcome number into the page's answer.
  MessageButtons buttons = read->buttons;
  state->dialogs->show_message_dialog(message_dialog_request(*read),
                                      [reply, buttons = std::move(buttons)](int outcome) {
                                        reply.resolve(answer_for(buttons, outcome));
                                      });
}

using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"showSaveDialog", Access::App, show_save_dialog},
    {"showOpenDialog", Access::App, show_open_dialog},
    {"showMessageDialog", Access::App, show_message_dialog},
};

}  // namespace

Result<void> grant_chosen(bridge::FsScope& scope, const std::string& path) {
  // A path without a canonical form is refused before the grant, so the page gets an error instead
  // of a path.
  if (bridge::FsScope::canonical_form(path).empty()) return fail("cannot grant access to path: " + path);
  scope.grant(path);
  return {};
}

DialogService::DialogService(std::shared_ptr<platform::Dialogs> dialogs, std::shared_ptr<bridge::FsScope> scope,
                             std::string product_name)
    : state_(std::make_shared<State>(State{std::move(dialogs), std::move(scope), std::move(product_name)})) {}

bridge::OperationRows DialogService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::dialog
