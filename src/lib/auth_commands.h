#pragma once
// The `auth_*` commands: the page's way to the core's VaultSession. Slow calls run on one
// serial worker, so that actions reach the session in the order the page sent them; replies
// go back on the main thread.
#include <memory>
#include <string_view>

#include "lib/bridge_message.h"
#include "lib/reply.h"

namespace qiro::host {

class AuthCommands {
 public:
  AuthCommands();
  ~AuthCommands();  // waits for a running job, drops queued ones, wipes the session
  AuthCommands(const AuthCommands&) = delete;
  AuthCommands& operator=(const AuthCommands&) = delete;

  [[nodiscard]] static bool handles(std::string_view command);
  void run(BridgeCall call, std::shared_ptr<PendingReply> reply);

  // Drops an attempt in flight and queues a lock: the page that unlocked is gone.
  void discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qiro::host
