/*
 * Turns the page's picture calls into PictureStore calls and their results back into JSON. The
 * handlers share one State, which holds either a store or the text saying why the folder could not
 * be named. A handler takes the store before it reads its arguments, so a missing folder is
 * reported ahead of a bad argument, and the first error becomes the answer. Showing a file is the
 * exception in shape: it starts on a worker, ends on the main thread and settles its reply itself.
 */
#include "services/pictures/pictures_service.h"

#include <filesystem>

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "core/percent.h"
#include "services/desktop/show_saved_file.h"
#include "services/paths/folders.h"
#include "services/updater/base64.h"

namespace velumo::pictures {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using nlohmann::json;
using State = PicturesService::State;

constexpr std::uint64_t kMaxListCount = 1000;

// The constructor decides once whether there is a store, so without one each operation fails with
// the same stored text. The pointer is borrowed: State owns the store and must stay alive while it
// is used.
Result<PictureStore*> store_of(State& state) {
  if (!state.store) return fail(state.folder_error);
  return state.store.get();
}

Answer keep_picture(State& state, InvokeRequest& call) {
  VELUMO_TRY(store, store_of(state));
  if (!call.raw_body) return fail("keepPicture takes the picture's bytes as a raw body");
  auto header = call.headers.find("options");
  // Exceptions are switched off for the parse (the last argument), so malformed JSON gives a
  // discarded value and a missing header gives null. Both go on to new_picture_from, which
  // therefore cannot count on getting an object.
  const json options =
      header == call.headers.end() ? json() : json::parse(percent_decode_bytes(header->second), nullptr, false);
  VELUMO_TRY(picture, new_picture_from(options));
  VELUMO_TRY(record, store->keep(picture, *call.raw_body));
  return record_page_json(record);
}

Answer list_pictures(State& state, InvokeRequest& call) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY(offset, bridge::optional_u64(call, "offset"));
  VELUMO_TRY(count, bridge::optional_u64(call, "count"));
  // Without a count the page gets as many records as eviction spares.
  const std::uint64_t wanted = count.value_or(kNewestAlwaysKept);
  // Zero is refused, not answered with an empty page. The offset is not checked here and reaches
  // the store as given.
  if (wanted < 1 || wanted > kMaxListCount)
    return fail("count must be from 1 to " + std::to_string(kMaxListCount) + ", got " + std::to_string(wanted));
  VELUMO_TRY(page, store->list(offset.value_or(0), wanted));
  json pictures = json::array();
  for (const PictureRecord& record : page.records) pictures.push_back(record_page_json(record));
  return json{{"total", page.total}, {"pictures", std::move(pictures)}};
}

Answer read_picture(State& state, InvokeRequest& call) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY(id, bridge::required_string(call, "id"));
  VELUMO_TRY(picture, store->read(id));
  // JSON cannot carry raw bytes. Base64 makes 4 characters of every 3 bytes, so a picture at the
  // 67108864-byte limit becomes about 89 million characters.
  return json{{"mime", picture.mime}, {"base64", updater::base64_encode(picture.bytes)}};
}

Answer remove_picture(State& state, InvokeRequest& call) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY(id, bridge::required_string(call, "id"));
  VELUMO_TRY_VOID(store->remove(id));
  return json(nullptr);
}

Answer clear_pictures(State& state, InvokeRequest&) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY_VOID(store->clear());
  return json(nullptr);
}

Answer set_picture_starred(State& state, InvokeRequest& call) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY(id, bridge::required_string(call, "id"));
  VELUMO_TRY(starred, bridge::required_bool(call, "starred"));
  VELUMO_TRY(record, store->set_starred(id, starred));
  return record_page_json(record);
}

Answer get_picture_limit(State& state, InvokeRequest&) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY(limit, store->limit());
  return limit_json(limit);
}

Answer set_picture_limit(State& state, InvokeRequest& call) {
  VELUMO_TRY(store, store_of(state));
  VELUMO_TRY(count, bridge::optional_u64(call, "maxCount"));
  VELUMO_TRY(bytes, bridge::optional_u64(call, "maxBytes"));
  // The limit is replaced as a whole: maxCount without maxBytes is refused and the old limit
  // stays. Both values are checked before set_limit, because that call may give up pictures.
  if (!count) return fail("command setPictureLimit missing required key maxCount");
  if (!bytes) return fail("command setPictureLimit missing required key maxBytes");
  VELUMO_TRY(limit, checked_limit(*count, *bytes));
  VELUMO_TRY(kept, store->set_limit(limit));
  return limit_json(kept);
}

// The file is found on the worker (the store's lock), shown from the main thread (the file
// manager's port answers there).
void show_kept_picture(const std::shared_ptr<State>& state, InvokeRequest call, bridge::Responder reply) {
  // The lambda holds its own share of the state and owns the call, since this function may return
  // before the worker runs it.
  state->executor.spawn([state, call = std::move(call), reply = std::move(reply)]() {
    auto path = bridge::guarded<std::string>(State::kService, [&]() -> Result<std::string> {
      VELUMO_TRY(store, store_of(*state));
      VELUMO_TRY(id, bridge::required_string(call, "id"));
      return store->file_of(id);
    });
    // Each way out has to settle the reply, and a new early return must do so too, as no return
    // value answers for this handler.
    if (!path) return reply.reject(path.error().message);
    if (!state->files) return reply.reject("Složku s obrázkem se nepodařilo otevřít.");
    // Holding the state here keeps the file manager's port alive while the task waits for the main
    // thread.
    state->executor.post_to_main([state, path = std::move(*path), reply]() {
      desktop::show_saved_file(*state->files, path, [reply](Result<void> shown) {
        if (shown) reply.resolve_null();
        else reply.reject(shown.error().message);
      });
    });
  });
}

using bridge::Access;
using bridge::on_worker;
// showKeptPicture stands without on_worker because it picks its threads itself and answers later;
// the wrapped handlers answer by returning.
constexpr bridge::Operation<State> kOperations[] = {
    {"keepPicture", Access::AppPageOnly, on_worker<State, keep_picture>},
    {"listPictures", Access::AppPageOnly, on_worker<State, list_pictures>},
    {"readPicture", Access::AppPageOnly, on_worker<State, read_picture>},
    {"removePicture", Access::AppPageOnly, on_worker<State, remove_picture>},
    {"clearPictures", Access::AppPageOnly, on_worker<State, clear_pictures>},
    {"setPictureStarred", Access::AppPageOnly, on_worker<State, set_picture_starred>},
    {"showKeptPicture", Access::AppPageOnly, show_kept_picture},
    {"getPictureLimit", Access::AppPageOnly, on_worker<State, get_picture_limit>},
    {"setPictureLimit", Access::AppPageOnly, on_worker<State, set_picture_limit>},
};

}  // namespace

// Only the path is worked out here. A folder that cannot be named does not fail construction: its
// error text is stored, and the lookup is not tried again during the life of the service.
PicturesService::PicturesService(const platform::FolderEnvironment& folders,
                                 std::shared_ptr<platform::FileManager> files, Executor& executor)
    : state_(std::make_shared<State>(State{executor, nullptr, {}, std::move(files)})) {
  auto data = paths::resolve_directory("appData", folders);
  if (data) state_->store = std::make_unique<PictureStore>(std::filesystem::path(*data) / "pictures");
  else state_->folder_error = data.error().message;
}

bridge::OperationRows PicturesService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::pictures
