#pragma once
// The GTK half of the bridge: every command reaches it as a request to the command address
// (lib/invoke_request.h). Checks each against the access rule, dispatches it by name and sends
// the reply from the main thread. Slow commands reply later, when their worker finishes.
#include <memory>
#include <optional>

#include "lib/bridge_message.h"
#include "lib/host.h"

namespace qiro::host {

class CommandRunner;
class PendingReply;

class Bridge {
 public:
  explicit Bridge(MainWindow& main);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The page went away (reload, navigation, crash): discard the vault session.
  void pageDiscarded();

  // A request to the frame address (lib/frame_request.h), answered by the bridge of the web
  // view that made it, under the same access rule as its commands.
  static void serveFrameRequest(WebKitURISchemeRequest* request);

  // A request to the invoke address (lib/invoke_request.h): a command from the page.
  static void serveInvokeRequest(WebKitURISchemeRequest* request);

 private:
  // The bridge of the web view that made `request`, if any.
  static Bridge* ofRequest(WebKitURISchemeRequest* request);
  // Checks a read message against the access rule and runs it; `call` is none when unreadable.
  void dispatch(std::optional<BridgeCall> call, std::shared_ptr<PendingReply> pending);

  MainWindow& main_;
  std::unique_ptr<CommandRunner> commands_;
  // Bytes of the request bodies read and not yet answered (main thread only; shared with
  // the replies, which may outlive the bridge).
  std::shared_ptr<std::size_t> bodies_in_flight_ = std::make_shared<std::size_t>(0);
};

}  // namespace qiro::host
