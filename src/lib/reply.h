#pragma once
// A pending answer to one page message; settled once, on the main thread.
#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lib/bridge_message.h"
#include "lib/invoke_request.h"
#include "lib/reply_call.h"
#include "lib/scheme_response.h"

namespace qiro::host {

// A request to the invoke address is answered with the reply's JSON text as the response
// body; a script message (the title bar's), with the reply as a value.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  explicit PendingReply(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), replyId_(replyIdOf(request)) {}
  ~PendingReply() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
    if (context_ != nullptr) g_object_unref(context_);
    if (request_ != nullptr) g_object_unref(request_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void settle(const BridgeOutcome& outcome) {
    answer(outcome);
    if (then_) std::exchange(then_, nullptr)();
  }

  // The reply holds a setup key: a response body is padded (lib/scheme_response.h).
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
  void answer(const BridgeOutcome& outcome) {
    if (request_ != nullptr) {
      if (outcome.ok && !pad_ && replyId_ && outcome.text.size() >= kCallReplyBytes) {
        replyByCall(request_, *replyId_, outcome.text);
      } else if (outcome.ok) {
        respond(request_, 200, "OK", outcome.text, "application/json", pad_ ? kSecretBodyBytes : 0);
      } else {
        respond(request_, kCommandRefused.status, kCommandRefused.reason, outcome.text,
                "text/plain; charset=utf-8");
      }
      return;
    }
    if (!outcome.ok) {
      webkit_script_message_reply_return_error_message(reply_, outcome.text.c_str());
      return;
    }
    // Replies are data: parsed as JSON, never evaluated as script.
    JSCValue* value = jsc_value_new_from_json(context_, outcome.text.c_str());
    if (value == nullptr) {
      webkit_script_message_reply_return_error_message(reply_, "");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_ = nullptr;
  JSCContext* context_ = nullptr;
  WebKitURISchemeRequest* request_ = nullptr;
  std::optional<std::string> replyId_;  // the page's name for its request, if it gave one
  bool pad_ = false;
  std::function<void()> then_;
};

}  // namespace qiro::host
