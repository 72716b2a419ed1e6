#pragma once
// A pending answer to one request of the page at the command address; settled once, on the
// main thread.
#include <webkit/webkit.h>

#include <functional>
#include <utility>

#include "lib/bridge_message.h"
#include "lib/invoke_request.h"
#include "lib/scheme_response.h"

namespace qiro::host {

// The reply's JSON text is the response body; a refusal has status 422 and its message (or
// nothing) as the body.
class PendingReply {
 public:
  explicit PendingReply(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~PendingReply() { g_object_unref(request_); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The reply's text is taken over and overwritten once sent.
  void settle(BridgeOutcome&& outcome) {
    if (outcome.ok) {
      respond(request_, 200, "OK", std::move(outcome.text), "application/json",
              pad_ ? kSecretBodyBytes : 0);
    } else {
      respond(request_, kCommandRefused.status, kCommandRefused.reason, outcome.text,
              "text/plain; charset=utf-8");
    }
    if (then_) std::exchange(then_, nullptr)();
  }

  // The reply holds a setup key: its body is padded (lib/scheme_response.h).
  void padSecret() { pad_ = true; }

  // Runs once the answer has gone to the page (after what was asked for before).
  void then(std::function<void()> next) {
    if (then_) {
      next = [first = std::move(then_), second = std::move(next)] {
        first();
        second();
      };
    }
    then_ = std::move(next);
  }

 private:
  WebKitURISchemeRequest* request_;
  bool pad_ = false;
  std::function<void()> then_;
};

}  // namespace qiro::host
