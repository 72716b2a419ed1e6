#include "lib/reply_call.h"

#include <libsoup/soup.h>

#include <memory>

#include "lib/scheme_response.h"

namespace qiro::host {

namespace {

constexpr const char* kCall = "window.__qiroReply(id, text)";

// What the answer needs once the page's function has run: the text, NUL-ended as a string
// value needs it, in the one wiping copy that the call's argument reads too.
struct Call {
  WebKitURISchemeRequest* request;
  GBytes* text;
  Call(WebKitURISchemeRequest* r, std::string_view t)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), text(wipingBytes(t, t.size() + 1, '\0')) {}
  ~Call() {
    g_bytes_unref(text);
    g_object_unref(request);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  std::string_view body() const {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(text, &size));
    return {data, size - 1};
  }
};

void called(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                         result, &error);
  if (value != nullptr) {
    g_object_unref(value);
    respond(call->request, 200, "OK", "", "application/json", 0, {kReplyHeader, kByCall});
    return;
  }
  g_clear_error(&error);
  respond(call->request, 200, "OK", call->body(), "application/json");
}

}  // namespace

std::optional<std::string> replyIdOf(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* id = headers != nullptr ? soup_message_headers_get_one(headers, kReplyIdHeader)
                                      : nullptr;
  if (id == nullptr || !isReplyId(id)) return std::nullopt;
  return std::string(id);
}

void replyByCall(WebKitURISchemeRequest* request, const std::string& id, std::string_view text) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view == nullptr) {
    respond(request, 200, "OK", text, "application/json");
    return;
  }
  auto* call = new Call(request, text);
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "id", g_variant_new_string(id.c_str()));
  // Not marked trusted: GLib checks the text is UTF-8 before WebKit reads it.
  g_variant_dict_insert_value(&args, "text",
                              g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, call->text, FALSE));
  webkit_web_view_call_async_javascript_function(view, kCall, -1, g_variant_dict_end(&args),
                                                 nullptr, nullptr, nullptr, called, call);
}

}  // namespace qiro::host
