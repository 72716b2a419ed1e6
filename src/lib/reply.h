#pragma once
// A pending answer to one page message; settled once, on the main thread.
#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <utility>

#include "lib/bridge_message.h"

namespace qiro::host {

// A message posted as JSON text is answered with the reply's JSON text (the page parses it);
// one posted as a value, with a value.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, bool asText)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        asText_(asText) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void settle(const BridgeOutcome& outcome) {
    answer(outcome);
    if (then_) std::exchange(then_, nullptr)();
  }

  // Runs once the answer has gone to the page.
  void then(std::function<void()> next) { then_ = std::move(next); }

 private:
  void answer(const BridgeOutcome& outcome) {
    if (!outcome.ok) {
      webkit_script_message_reply_return_error_message(reply_, outcome.text.c_str());
      return;
    }
    // Replies are data: parsed as JSON, never evaluated as script.
    JSCValue* value = asText_ ? jsc_value_new_string(context_, outcome.text.c_str())
                              : jsc_value_new_from_json(context_, outcome.text.c_str());
    if (value == nullptr) {
      webkit_script_message_reply_return_error_message(reply_, "");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool asText_;
  std::function<void()> then_;
};

}  // namespace qiro::host
