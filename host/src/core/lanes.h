#pragma once
// The host's thread model. Three kinds of thread run the program's work:
//  - the main thread runs the GTK main loop: the window, the bridge's dispatch, dialogs;
//  - the local lane: file-system operations and the token store. Their work is short and
//    touches only this machine (files, the Secret Service over D-Bus), so a few threads
//    serve it, and nothing that waits on the network is ever queued there;
//  - the network lane: update checks, downloads and installs. A request can wait on a
//    server for as long as its time-outs allow, so this lane starts a thread for each
//    task that finds no idle one: requests never queue behind a stalled one. Its bound
//    (kNetworkLaneThreads) only guards against a runaway page: a check already pending
//    is joined, not repeated, and every request ends by its connect time-out and stall
//    limit, so in practice a handful of threads run here.
// Both lanes answer through the bridge's responders, which may be called from any thread.
// At exit the process ends without joining the lanes (a request may still be waiting).
#include <functional>
#include <utility>

#include "core/executor.h"
#include "core/worker_pool.h"

namespace velumo {

inline constexpr unsigned kLocalLaneThreads = 3;
inline constexpr unsigned kNetworkLaneThreads = 32;

// An Executor whose workers are one pool; main-thread work goes to `to_main`.
class PoolExecutor final : public Executor {
 public:
  using MainPoster = std::function<void(std::function<void()>)>;
  PoolExecutor(unsigned max_threads, MainPoster to_main) : to_main_(std::move(to_main)), pool_(max_threads) {}
  void spawn(std::function<void()> task) override { pool_.spawn(std::move(task)); }
  void post_to_main(std::function<void()> task) override { to_main_(std::move(task)); }

 private:
  MainPoster to_main_;
  WorkerPool pool_;
};

// The two lanes; each service is handed the one its work belongs to.
struct HostLanes {
  explicit HostLanes(const PoolExecutor::MainPoster& to_main)
      : local(kLocalLaneThreads, to_main), network(kNetworkLaneThreads, to_main) {}
  PoolExecutor local;
  PoolExecutor network;
};

}  // namespace velumo
