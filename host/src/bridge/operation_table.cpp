/*
 * Runs service work on an executor and turns its Answer into a resolve or reject, with exceptions
 * converted first so that throwing work still answers.
 */
#include "bridge/operation_table.h"

namespace velumo::bridge {

void answer(const Responder& reply, const Answer& result) {
  if (result) reply.resolve(*result);
  else reply.reject(result.error().message);
}

void answer_on_worker(Executor& executor, Responder reply, std::string_view service, std::function<Answer()> work) {
  executor.spawn([reply = std::move(reply), service = std::string(service), work = std::move(work)] {
    answer(reply, guarded<nlohmann::json>(service, work));
  });
}

}  // namespace velumo::bridge
