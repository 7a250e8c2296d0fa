#include "services/dialog/dialog_service.h"

#include "services/dialog/file_dialog.h"
#include "services/dialog/message_dialog.h"

namespace velumo::dialog {

Result<void> grant_chosen(bridge::FsScope& scope, const std::string& path) {
  if (bridge::FsScope::canonical_form(path).empty()) return fail("cannot grant access to path: " + path);
  scope.grant(path);
  return {};
}

DialogService::DialogService(std::shared_ptr<platform::Dialogs> dialogs, std::shared_ptr<bridge::FsScope> scope,
                             std::string product_name)
    : dialogs_(std::move(dialogs)), scope_(std::move(scope)), product_name_(std::move(product_name)) {}

void DialogService::handle_save(bridge::InvokeRequest request, bridge::Responder responder) {
  auto options = read_file_dialog_options(request);
  if (!options) return responder.reject(options.error().message);
  platform::FileDialogRequest dialog = file_dialog_request(*options, platform::FileDialogRequest::Mode::Save);
  const std::string extension = dialog.default_extension.value_or("");
  dialogs_->show_file_dialog(std::move(dialog), [scope = scope_, responder, extension](std::vector<std::string> paths) {
    if (paths.empty()) return responder.resolve_null();
    // The backend appends the extension before it asks about replacing; this only
    // covers one that does not.
    const std::string path = platform::with_default_extension(paths.front(), extension);
    if (auto granted = grant_chosen(*scope, path); !granted) return responder.reject(granted.error().message);
    responder.resolve(path);
  });
}

void DialogService::handle_open(bridge::InvokeRequest request, bridge::Responder responder) {
  auto options = read_file_dialog_options(request);
  if (!options) return responder.reject(options.error().message);
  const bool multiple = options->multiple;
  platform::FileDialogRequest dialog = file_dialog_request(*options, platform::FileDialogRequest::Mode::Open);
  dialogs_->show_file_dialog(std::move(dialog), [scope = scope_, responder, multiple](std::vector<std::string> paths) {
    if (paths.empty()) return responder.resolve_null();
    for (const auto& path : paths)
      if (auto granted = grant_chosen(*scope, path); !granted) return responder.reject(granted.error().message);
    if (multiple) return responder.resolve(paths);
    responder.resolve(paths.front());
  });
}

void DialogService::handle_message(bridge::InvokeRequest request, bridge::Responder responder) {
  auto read = read_message_request(request, product_name_);
  if (!read) return responder.reject(read.error().message);
  MessageButtons buttons = read->buttons;
  dialogs_->show_message_dialog(message_dialog_request(*read),
                                [responder, buttons = std::move(buttons)](int outcome) {
                                  responder.resolve(answer_for(buttons, outcome));
                                });
}

std::vector<std::pair<std::string, bridge::Handler>> DialogService::handlers() {
  auto self = std::make_shared<DialogService>(*this);
  return {
      {"showSaveDialog", [self](bridge::InvokeRequest r, bridge::Responder a) { self->handle_save(std::move(r), a); }},
      {"showOpenDialog", [self](bridge::InvokeRequest r, bridge::Responder a) { self->handle_open(std::move(r), a); }},
      {"showMessageDialog",
       [self](bridge::InvokeRequest r, bridge::Responder a) { self->handle_message(std::move(r), a); }},
  };
}

}  // namespace velumo::dialog
