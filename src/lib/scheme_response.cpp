#include "lib/scheme_response.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "base/secure.h"

namespace qiro::host {

namespace {

std::optional<std::uint64_t> statedLength(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* text =
      headers != nullptr ? soup_message_headers_get_one(headers, "Content-Length") : nullptr;
  if (text == nullptr) return std::nullopt;
  guint64 value = 0;
  if (!g_ascii_string_to_unsigned(text, 10, 0, G_MAXUINT64, &value, nullptr)) {
    return G_MAXUINT64;  // unreadable: larger than anything served
  }
  return value;
}

void freeCopy(gpointer data) { delete static_cast<SecureBytes*>(data); }

void freeText(gpointer data) {
  auto* text = static_cast<std::string*>(data);
  wipeString(*text);
  delete text;
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view reason, GBytes* bytes,
            const char* type, ExtraHeader extra) {
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  const std::string phrase(reason);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), phrase.c_str());
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (extra.name != nullptr) soup_message_headers_append(headers, extra.name, extra.value);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

GBytes* wipingBytes(std::string_view text, std::size_t size, char fill) {
  auto* copy = new SecureBytes(std::max(size, text.size()), static_cast<std::uint8_t>(fill));
  std::copy(text.begin(), text.end(), copy->begin());
  return g_bytes_new_with_free_func(copy->data(), copy->size(), freeCopy, copy);
}

PageRequestFacts pageRequestFacts(WebKitURISchemeRequest* request, const MainWindow* main) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* page =
      main != nullptr && main->view != nullptr ? webkit_web_view_get_uri(main->view) : nullptr;
  return {
      .method = method != nullptr ? method : "",
      .uri = uri != nullptr ? uri : "",
      .from_main_view = main != nullptr && main->window != nullptr &&
                        main->view == webkit_uri_scheme_request_get_web_view(request),
      .window_label = main != nullptr ? std::string_view(main->label) : std::string_view(),
      .page_uri = page != nullptr ? page : "",
      .content_length = statedLength(request),
  };
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string_view body, const char* type, std::size_t padded_to, ExtraHeader extra) {
  // A reply may carry a setup secret (the editor's field): WebKit reads it from this copy,
  // which is overwritten when WebKit lets go of it.
  finish(request, status, reason, wipingBytes(body, std::max(body.size(), padded_to), ' '), type,
         extra);
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string&& body, const char* type, std::size_t padded_to) {
  if (body.size() < padded_to) {
    respond(request, status, reason, std::string_view(body), type, padded_to);
    wipeString(body);
    return;
  }
  // The text itself, not a copy (a whole view is megabytes): WebKit reads it in place and it
  // is overwritten when WebKit lets go of it.
  auto* text = new std::string(std::move(body));
  finish(request, status, reason,
         g_bytes_new_with_free_func(text->data(), text->size(), freeText, text), type, {});
}

}  // namespace qiro::host
