#pragma once
// A recording stand-in for the platform dialogs: keeps each request and answers it
// with a scripted outcome at once.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ports/dialogs.h"

namespace velumo::test {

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

}  // namespace velumo::test
