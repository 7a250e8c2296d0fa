#pragma once
// Channel messages reach only the page load that opened the channel. The page script
// numbers its channels from 1 again after every load, so a message of a channel an earlier
// load opened (a download still running across a reload) would otherwise reach the channel
// the new page gave the same number, and its end mark would close that one. Every page
// load starts a new generation; the sink a call gets remembers the generation of the page
// that made it, and its messages are dropped once another load has started. The check is
// made on the main thread in the same task that hands the message to the page, so no
// message slips past a load that starts while it waits in the queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/channel.h"

namespace velumo::bridge {

class PageChannels {
 public:
  using PostToMain = std::function<void(std::function<void()>)>;  // runs a task on the main thread; any thread
  // Main thread: hands the message ({"id","index","message"} or {"id","end"}) to the page at once.
  using SendToPage = std::function<void(const std::string& json)>;

  PageChannels(PostToMain post, SendToPage send);

  // Main thread (or the exit clean-up's). Another page load has started: the channels of
  // earlier loads fall silent.
  void next_page();
  // Main thread. The sink for the channels of a call the page showing now makes; any thread
  // may send through it.
  [[nodiscard]] std::shared_ptr<ChannelSink> sink_for_current_page();

 private:
  struct State;
  class Sink;
  std::shared_ptr<State> state_;
};

}  // namespace velumo::bridge
