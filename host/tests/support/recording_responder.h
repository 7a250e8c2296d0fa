#pragma once
// Calling an operation's handler directly in a unit test: the request it takes and a
// responder that records the answer.
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"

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

}  // namespace velumo::test
