#pragma once
// Host side of a progress channel: the page passes a channel argument
// ("__CHANNEL__:<id>"); the host sends indexed messages and a final end mark.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velumo::bridge {

// Delivers channel messages to the page; implemented by the platform layer. Thread-safe.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void deliver(std::uint32_t channel_id, std::uint64_t index, const nlohmann::json& message) = 0;
  virtual void end(std::uint32_t channel_id, std::uint64_t end_index) = 0;
};

// Parses a channel argument: "__CHANNEL__:<u32>". nullopt for anything else.
[[nodiscard]] std::optional<std::uint32_t> parse_channel_ref(const nlohmann::json& value);

// One channel: counts message indexes from 0; close() sends the end mark once.
class Channel {
 public:
  Channel(std::shared_ptr<ChannelSink> sink, std::uint32_t id) : sink_(std::move(sink)), id_(id) {}
  ~Channel() { close(); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  void send(const nlohmann::json& message);
  void close();
  [[nodiscard]] std::uint32_t id() const { return id_; }

 private:
  std::shared_ptr<ChannelSink> sink_;
  std::uint32_t id_;
  std::atomic<std::uint64_t> next_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace velumo::bridge
