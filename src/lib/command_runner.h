#pragma once
// Runs the page's commands on their lanes (see lib/commands/table.h) and answers on the main
// thread: the vault lane, one serial worker for every change in arrival order; the read
// lane, which never waits for it; the QR lane. The system clipboard is written on the main
// thread, just before the reply. A command with a Source gets its picture fetched on the main
// thread first.
#include <functional>
#include <memory>

#include "lib/bridge_message.h"
#include "lib/commands/table.h"
#include "lib/host.h"
#include "lib/reply.h"

namespace qiro::host {

class CommandRunner {
 public:
  // `main` is the window whose screen and clipboard the picture commands read.
  explicit CommandRunner(const MainWindow& main);
  ~CommandRunner();  // waits for running jobs, drops queued ones, wipes the session
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // `row` is the table's entry for `call.cmd`, already granted to the caller.
  void run(const CommandSpec& row, BridgeCall call, std::shared_ptr<PendingReply> reply);

  // Runs `task` on the QR lane, then `then` on the main thread (camera frames, which come as
  // a request body rather than a message).
  void runOnQrLane(std::function<void()> task, std::function<void()> then);

  // Drops an attempt in flight and queues a lock: the page that unlocked is gone.
  void discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qiro::host
