#pragma once
// Calling an operation's handler directly in a unit test: the request it takes and a
// responder that records the answer.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "bridge/registry.h"

namespace velumo::test {

// What a responder received.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string payload;  // JSON text or error text
  [[nodiscard]] nlohmann::json value() const { return nlohmann::json::parse(payload); }
};

// Records into `answer`, which must outlive every call of the responder.
inline bridge::Responder recording(Answer& answer) {
  return bridge::Responder([&answer](bool ok, std::string payload) {
    answer.answered = true;
    answer.ok = ok;
    answer.payload = std::move(payload);
  });
}

inline bridge::InvokeRequest call(std::string operation, nlohmann::json args) {
  bridge::InvokeRequest request;
  request.operation = std::move(operation);
  request.args = std::move(args);
  return request;
}

// Hands `request` to the handler `handlers` registers under its operation's name.
inline void invoke(const bridge::OperationRows& handlers, bridge::InvokeRequest request, bridge::Responder responder) {
  for (const auto& [name, operation] : handlers)
    if (name == request.operation) return operation.handler(std::move(request), std::move(responder));
  responder.reject("no handler for " + request.operation);
}

}  // namespace velumo::test
