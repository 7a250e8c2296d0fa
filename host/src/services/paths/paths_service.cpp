#include "services/paths/paths_service.h"

#include "bridge/operation_table.h"
#include "services/paths/path_calls.h"

namespace velumo::paths {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using State = PathsService::State;

// The pure calls take only the request; these adapt them to the table's shape.
template <Answer (*Call)(const InvokeRequest&)>
Answer pure(State&, InvokeRequest& call) {
  return Call(call);
}

Answer resolve_directory(State& state, InvokeRequest& call) { return resolve_directory_call(call, state.environment); }
Answer resolve_path(State& state, InvokeRequest& call) { return resolve_path_call(call, state.environment); }

constexpr bridge::Operation<State> kOperations[] = {
    {"joinPath", bridge::here<State, pure<join_path_call>>},
    {"normalizePath", bridge::here<State, pure<normalize_path_call>>},
    {"basename", bridge::here<State, pure<basename_call>>},
    {"dirname", bridge::here<State, pure<dirname_call>>},
    {"extname", bridge::here<State, pure<extname_call>>},
    {"isAbsolute", bridge::here<State, pure<is_absolute_call>>},
    {"resolveDirectory", bridge::on_worker<State, resolve_directory>},
    {"resolvePath", bridge::on_worker<State, resolve_path>},
};

}  // namespace

PathsService::PathsService(platform::FolderEnvironment environment, Executor& executor)
    : state_(std::make_shared<State>(State{std::move(environment), executor})) {}

std::vector<std::pair<std::string, bridge::Handler>> PathsService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::paths
