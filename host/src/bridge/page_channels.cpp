/*
 * Serializes channel messages on the sending thread, then posts a task that compares the sink's
 * page number with the current one before handing over the text. Sinks and queued tasks share
 * State, so they stay usable after the PageChannels object is gone.
 */
#include "bridge/page_channels.h"

#include <atomic>

#include <nlohmann/json.hpp>

namespace velumo::bridge {

struct PageChannels::State {
  PostToMain post;
  SendToPage send;
  // Read on the main thread; the exit clean-up may start the "next page" from another.
  std::atomic<std::uint64_t> page{0};
};

class PageChannels::Sink final : public ChannelSink {
 public:
  Sink(std::shared_ptr<State> state, std::uint64_t page) : state_(std::move(state)), page_(page) {}
  void deliver(std::uint32_t id, std::uint64_t index, const nlohmann::json& message) override {
    send(nlohmann::json{{"id", id}, {"index", index}, {"message", message}});
  }
  void end(std::uint32_t id, std::uint64_t end_index) override { send(nlohmann::json{{"id", id}, {"end", end_index}}); }

 private:
  void send(const nlohmann::json& data) {
    std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    state_->post([state = state_, page = page_, text = std::move(text)] {
      // A sink made at page 0 posts a message and next_page raises the counter to 1: this task
      // then finds 1 != 0 and drops the text.
      if (state->page == page) state->send(text);
    });
  }
  std::shared_ptr<State> state_;
  std::uint64_t page_;
};

PageChannels::PageChannels(PostToMain post, SendToPage send) : state_(std::make_shared<State>()) {
  state_->post = std::move(post);
  state_->send = std::move(send);
}

void PageChannels::next_page() { state_->page.fetch_add(1); }

std::shared_ptr<ChannelSink> PageChannels::sink_for_current_page() { return std::make_shared<Sink>(state_, state_->page.load()); }

}  // namespace velumo::bridge
