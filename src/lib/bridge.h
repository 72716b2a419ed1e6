#pragma once
// The GTK half of the bridge: the script message handler `norvo` (with reply). Checks every
// message against the access rule, dispatches it by name and sends the reply from the main
// thread. Slow commands reply later, when their worker finishes.
#include <functional>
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

  // Registers the handler on the view's user content manager.
  void attach(WebKitUserContentManager* manager);

  // The page went away (reload, navigation, crash): discard the vault session.
  void pageDiscarded();

  // Runs once, after the first answer to the page's `auth_start` has gone to it.
  void afterStart(std::function<void()> next) { after_start_ = std::move(next); }

  // A request to the frame address (lib/frame_request.h), answered by the bridge of the web
  // view that made it, under the same access rule as its messages.
  static void serveFrameRequest(WebKitURISchemeRequest* request);

  // A request to the invoke address (lib/invoke_request.h): a command from the page.
  static void serveInvokeRequest(WebKitURISchemeRequest* request);

 private:
  // The bridge of the web view that made `request`, if any.
  static Bridge* ofRequest(WebKitURISchemeRequest* request);
  static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* value,
                            WebKitScriptMessageReply* reply, Bridge* self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);
  // Checks a read message against the access rule and runs it; `call` is none when unreadable.
  void dispatch(std::optional<BridgeCall> call, std::shared_ptr<PendingReply> pending);

  MainWindow& main_;
  std::unique_ptr<CommandRunner> commands_;
  // Bytes of the request bodies read and not yet answered (main thread only; shared with
  // the replies, which may outlive the bridge).
  std::shared_ptr<std::size_t> bodies_in_flight_ = std::make_shared<std::size_t>(0);
  std::function<void()> after_start_;
};

}  // namespace qiro::host
