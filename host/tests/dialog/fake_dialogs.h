#pragma once
// A recording stand-in for the platform dialogs: keeps each request and answers it
// with a scripted outcome at once.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "platform/dialogs.h"

namespace velumo::dialog::testing {

class FakeDialogs : public platform::Dialogs {
 public:
  std::vector<platform::FileDialogRequest> file_requests;
  std::vector<platform::MessageDialogRequest> message_requests;
  std::deque<std::vector<std::string>> file_answers;  // empty entry: cancelled
  std::deque<int> message_answers;

  void show_file_dialog(platform::FileDialogRequest request,
                        std::function<void(std::vector<std::string>)> done) override {
    file_requests.push_back(std::move(request));
    std::vector<std::string> answer;
    if (!file_answers.empty()) {
      answer = std::move(file_answers.front());
      file_answers.pop_front();
    }
    done(std::move(answer));
  }
  void show_message_dialog(platform::MessageDialogRequest request, std::function<void(int)> done) override {
    message_requests.push_back(std::move(request));
    int answer = platform::kDialogFailed;
    if (!message_answers.empty()) {
      answer = message_answers.front();
      message_answers.pop_front();
    }
    done(answer);
  }
};

// What a responder received.
struct Answer {
  bool called = false;
  bool ok = false;
  std::string payload;  // JSON text or error text
};

inline bridge::Responder recording(Answer& answer) {
  return bridge::Responder([&answer](bool ok, std::string payload) {
    answer.called = true;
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
inline void invoke(const std::vector<std::pair<std::string, bridge::Handler>>& handlers, bridge::InvokeRequest request,
                   bridge::Responder responder) {
  for (const auto& [name, handler] : handlers)
    if (name == request.operation) return handler(std::move(request), std::move(responder));
  responder.reject("no handler for " + request.operation);
}

}  // namespace velumo::dialog::testing
