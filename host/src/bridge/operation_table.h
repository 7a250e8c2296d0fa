#pragma once
// One shape for every service's bridge operations. A service keeps its state in one
// object shared by all its handlers; each operation is one named function; a table of
// (name, access, function) rows turns them into registered operations. Adding an
// operation is one function and one row:
//
//   Answer exists(FsState& state, InvokeRequest& call) {   // runs on a worker
//     VELUMO_TRY(path, scoped_path(call, state));
//     return nlohmann::json(exists_resolved(path.resolved));
//   }
//   constexpr Operation<FsState> kOperations[] = {
//       ..., {"exists", Access::App, on_worker<FsState, exists>}};
//
// The access (bridge/registry.h) is the whole of the operation's permission: the gate's
// list is built from the registered rows.
// `here<S, F>` answers on the calling thread (the main thread); `on_worker<S, F>` runs F
// on the state's executor (`S::executor`) and answers from there. An operation that
// answers later in some other way (a dialog, a joined check) is a function of the
// `Operation::take` type itself and answers through its responder.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/executor.h"
#include "core/result.h"

namespace velumo::bridge {

// What an operation answers: a JSON value, or the error text the page's promise rejects with.
using Answer = Result<nlohmann::json>;

// Runs `work` and turns an exception escaping it into an error: its what(), or
// "unexpected failure in the " + `service`. This is the only catch-all around service
// work; the dispatcher's catch-all guards the calling thread's part of a handler, the
// worker pool's guards its threads.
template <class T, class Work>
Result<T> guarded(std::string_view service, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("unexpected failure in the " + std::string(service));
  }
}

// Answers `reply` with the value or the error text. Any thread.
void answer(const Responder& reply, const Answer& result);

// Runs `work` on one of `executor`'s workers and answers `reply` with what it returns
// (guarded, above). Any thread.
void answer_on_worker(Executor& executor, Responder reply, std::string_view service, std::function<Answer()> work);

template <class State>
struct Operation {
  const char* name;
  Access access;
  // Takes the call on the calling thread and answers it, now or later.
  void (*take)(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply);
};

// The operation function F answers on the calling thread.
template <class State, Answer (*F)(State&, InvokeRequest&)>
void here(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  answer(reply, F(*state, call));
}

// The operation function F runs on `state->executor`'s workers; `State::kService` names
// the service in the text of an unexpected failure.
template <class State, Answer (*F)(State&, InvokeRequest&)>
void on_worker(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  answer_on_worker(state->executor, std::move(reply), State::kService,
                   [state, call = std::move(call)]() mutable { return F(*state, call); });
}

// The table's rows as registered operations, each handler holding `state`.
template <class State, std::size_t N>
OperationRows handlers_of(std::shared_ptr<State> state, const Operation<State> (&table)[N]) {
  OperationRows out;
  out.reserve(N);
  for (const Operation<State>& row : table)
    out.emplace_back(row.name, RegisteredOperation{[state, take = row.take](InvokeRequest call, Responder reply) {
                                                     take(state, std::move(call), std::move(reply));
                                                   },
                                                   row.access});
  return out;
}

}  // namespace velumo::bridge
