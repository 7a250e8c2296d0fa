#pragma once
// Stand-ins for the channel sink the bridge hands channel messages to (the page's end of
// a channel): one that records what arrives, one that drops it (for long fuzz runs).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/channel.h"

namespace velumo::test {

struct RecordingSink : bridge::ChannelSink {
  std::vector<nlohmann::json> messages;  // {"id", "index", "message"}
  std::vector<nlohmann::json> ends;      // {"id", "end"}
  std::vector<std::string> seen;         // both kinds in arrival order: "7#0=\"a\"", "7 end 2"

  void deliver(std::uint32_t id, std::uint64_t index, const nlohmann::json& message) override {
    messages.push_back({{"id", id}, {"index", index}, {"message", message}});
    seen.push_back(std::to_string(id) + "#" + std::to_string(index) + "=" + message.dump());
  }
  void end(std::uint32_t id, std::uint64_t end_index) override {
    ends.push_back({{"id", id}, {"end", end_index}});
    seen.push_back(std::to_string(id) + " end " + std::to_string(end_index));
  }
};

struct NullSink : bridge::ChannelSink {
  void deliver(std::uint32_t, std::uint64_t, const nlohmann::json&) override {}
  void end(std::uint32_t, std::uint64_t) override {}
};

}  // namespace velumo::test
