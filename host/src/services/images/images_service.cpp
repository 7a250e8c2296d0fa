#include "services/images/images_service.h"

#include <mutex>

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "services/fs/fs_path.h"
#include "services/fs/scoped_open.h"
#include "services/fs/write_file.h"
#include "services/images/image_calls.h"
#include "services/images/image_source.h"

namespace velumo::images {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using bridge::Responder;
using State = ImagesService::State;

template <Answer (*Call)(const InvokeRequest&)>
Answer pure(State&, InvokeRequest& call) {
  return Call(call);
}

Answer from_bytes(State& state, InvokeRequest& call) { return image_from_bytes_call(call, *state.decoder); }

// The same path rules as the fs service's reads: a file URL or a path without ".."
// components, a NUL refused as forbidden, then the scope; the open follows no link that
// the scope test did not see.
Answer from_path(State& state, InvokeRequest& call) {
  VELUMO_TRY(text, bridge::required_string(call, "path"));
  VELUMO_TRY(path, fs::to_file_path(text));
  if (path.find('\0') != std::string::npos) return fail("forbidden path: " + path);
  VELUMO_TRY(resolved, fs::allowed_path(*state.scope, path));
  auto file = state.files->open(resolved, platform::OpenMode::reading());
  if (!file)
    return fail("failed to open file at path: " + path + " with error: " + fs::system_error_text(file.error()));
  VELUMO_TRY(bytes, read_image_file(**file));
  return add_decoded_image(call, bytes, *state.decoder);
}

// One imageRgba answer at a time: an answer of 16 MiB is up to 64 MiB of text, and the
// workers would otherwise write several side by side. The lock is held until the text is
// handed on.
void rgba_one_at_a_time(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  state->executor.spawn([state, call = std::move(call), reply = std::move(reply)] {
    static std::mutex answering;
    std::lock_guard lock(answering);
    auto text = bridge::guarded<std::string>(State::kService, [&] { return image_rgba_call(call); });
    if (text) reply.resolve_text(std::move(*text));
    else reply.reject(text.error().message);
  });
}

using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"imageNew", Access::App, bridge::on_worker<State, pure<image_new_call>>},
    {"imageFromBytes", Access::App, bridge::on_worker<State, from_bytes>},
    {"imageFromPath", Access::App, bridge::on_worker<State, from_path>},
    {"imageSize", Access::App, bridge::here<State, pure<image_size_call>>},
    {"imageRgba", Access::App, rgba_one_at_a_time},
};

}  // namespace

ImagesService::ImagesService(std::shared_ptr<const platform::ImageDecoder> decoder,
                             std::shared_ptr<bridge::FsScope> scope, std::shared_ptr<platform::FileSystem> files,
                             Executor& executor)
    : state_(std::make_shared<State>(State{std::move(decoder), std::move(scope), std::move(files), executor})) {}

bridge::OperationRows ImagesService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::images
