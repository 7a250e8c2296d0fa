#pragma once
// Plain-HTTP servers inside the test program for the WinHTTP client's cases (the shape of
// the Linux client's test servers, over Winsock): one listening socket on 127.0.0.1, a
// thread that accepts one connection at a time, reads the request head, records it and
// hands the connection to the case's script. A script may write, wait and write again; a
// connection it keeps (hold) stays open, silent, until the server goes. Test code only;
// link ws2_32.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velumo::platform::wintest {

class LocalHttpServer {
 public:
  // What the script does with one connection: write with send(), sleep, and return true to
  // hold the connection open (silent) until the server goes, false to close it.
  using Script = std::function<bool(LocalHttpServer& server, SOCKET client, const std::string& head)>;

  explicit LocalHttpServer(Script script, bool read_head = true) : script_(std::move(script)), read_head_(read_head) {
    static const bool started = [] {
      WSADATA data;
      return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  // Answers every request with `reply`, then closes.
  static Script replying(std::string reply) {
    return [reply = std::move(reply)](LocalHttpServer& server, SOCKET client, const std::string&) {
      server.write(client, reply);
      return false;
    };
  }

  ~LocalHttpServer() {
    stopping_ = true;
    closesocket(listener_);
    thread_.join();
    std::lock_guard lock(mutex_);
    for (SOCKET held : held_) closesocket(held);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string origin(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  [[nodiscard]] std::string url(const std::string& path = "/") const { return origin() + path; }
  [[nodiscard]] std::vector<std::string> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }

  void write(SOCKET client, const std::string& bytes) { send(client, bytes.data(), static_cast<int>(bytes.size()), 0); }
  // Waits, unless the server is going (a held case must not hold the test up).
  void pause(std::chrono::milliseconds time) {
    for (auto end = std::chrono::steady_clock::now() + time; !stopping_ && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  [[nodiscard]] bool stopping() const { return stopping_; }

 private:
  void serve() {
    while (!stopping_) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string head;
      char buffer[4096];
      while (read_head_ && head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      if (script_(*this, client, head)) {
        std::lock_guard lock(mutex_);
        held_.push_back(client);
      } else {
        shutdown(client, SD_SEND);
        closesocket(client);
      }
    }
  }

  Script script_;
  bool read_head_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::vector<SOCKET> held_;
  std::thread thread_;
};

}  // namespace velumo::platform::wintest
