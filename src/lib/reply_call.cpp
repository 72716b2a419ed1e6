#include "lib/reply_call.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "base/secure.h"
#include "lib/scheme_response.h"

namespace qiro::host {

namespace {

constexpr const char* kCall = "window.__qiroReply(id, text)";

// What the answer needs once the page's function has run.
struct Call {
  WebKitURISchemeRequest* request;
  SecureBytes text;
  Call(WebKitURISchemeRequest* r, std::string_view t)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), text(t.begin(), t.end()) {}
  ~Call() { g_object_unref(request); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

void freeText(gpointer data) { delete static_cast<SecureBytes*>(data); }

// The text as a string value read from a wiping copy of its own, ended by a NUL. Not marked
// trusted: GLib checks it is UTF-8 before WebKit reads it.
GVariant* textValue(std::string_view text) {
  auto* copy = new SecureBytes(text.size() + 1, '\0');
  std::copy(text.begin(), text.end(), copy->begin());
  return g_variant_new_from_data(G_VARIANT_TYPE_STRING, copy->data(), copy->size(), FALSE,
                                 freeText, copy);
}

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
  const std::string_view text(reinterpret_cast<const char*>(call->text.data()), call->text.size());
  respond(call->request, 200, "OK", text, "application/json");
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
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "id", g_variant_new_string(id.c_str()));
  g_variant_dict_insert_value(&args, "text", textValue(text));
  webkit_web_view_call_async_javascript_function(view, kCall, -1, g_variant_dict_end(&args),
                                                 nullptr, nullptr, nullptr, called,
                                                 new Call(request, text));
}

}  // namespace qiro::host
