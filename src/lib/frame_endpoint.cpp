#include "lib/frame_endpoint.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "base/secure.h"
#include "lib/command_runner.h"
#include "lib/frame_request.h"

namespace qiro::host {

namespace {

void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string_view body, const char* type) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  const std::string phrase(reason);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), phrase.c_str());
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void refuse(WebKitURISchemeRequest* request, const FrameRefusal& refusal) {
  respond(request, refusal.status, refusal.reason, refusal.reason, "text/plain");
}

std::optional<std::uint64_t> statedLength(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* text = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Length")
                                        : nullptr;
  if (text == nullptr) return std::nullopt;
  guint64 value = 0;
  if (!g_ascii_string_to_unsigned(text, 10, 0, G_MAXUINT64, &value, nullptr)) {
    return G_MAXUINT64;  // unreadable: larger than any frame
  }
  return value;
}

// One frame on its way: filled on the QR lane, answered on the main thread.
struct FrameWork {
  WebKitURISchemeRequest* request;
  GInputStream* body;  // nullptr for a request without one
  FrameAsk ask;
  std::optional<FrameRefusal> refusal;
  std::string reply;

  FrameWork(WebKitURISchemeRequest* r, GInputStream* b, FrameAsk a)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), body(b), ask(a) {}
  ~FrameWork() {
    wipeString(reply);
    if (body != nullptr) g_object_unref(body);
    g_object_unref(request);
  }
  FrameWork(const FrameWork&) = delete;
  FrameWork& operator=(const FrameWork&) = delete;

  // On the QR lane. Never reads more than one byte past the frame.
  void read() {
    SecureBytes grey(ask.bytes() + 1);
    gsize got = 0;
    if (body != nullptr &&
        !g_input_stream_read_all(body, grey.data(), grey.size(), &got, nullptr, nullptr)) {
      refusal = frame_refusals::kTooSmall;
      return;
    }
    refusal = checkFrameBody(ask, got);
    if (refusal) return;
    try {
      reply = decodeFrame(grey, ask);
    } catch (...) {
      refusal = FrameRefusal{500, "Internal Server Error"};
    }
  }

  void answer() {
    if (refusal) {
      refuse(request, *refusal);
    } else {
      respond(request, 200, "OK", reply, "application/json");
    }
  }
};

}  // namespace

void serveFrame(WebKitURISchemeRequest* request, const MainWindow* main, CommandRunner* runner) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* page = main != nullptr && main->view != nullptr ? webkit_web_view_get_uri(main->view)
                                                              : nullptr;
  const FrameRequestFacts facts{
      .method = method != nullptr ? method : "",
      .uri = uri != nullptr ? uri : "",
      .from_main_view = main != nullptr && runner != nullptr && main->window != nullptr &&
                        main->view == webkit_uri_scheme_request_get_web_view(request),
      .window_label = main != nullptr ? std::string_view(main->label) : std::string_view(),
      .page_uri = page != nullptr ? page : "",
      .content_length = statedLength(request),
  };
  const auto checked = checkFrameRequest(facts);
  if (const auto* refusal = std::get_if<FrameRefusal>(&checked)) {
    refuse(request, *refusal);
    return;
  }
  auto work = std::make_shared<FrameWork>(request, webkit_uri_scheme_request_get_http_body(request),
                                          std::get<FrameAsk>(checked));
  runner->runOnQrLane([work] { work->read(); }, [work] { work->answer(); });
}

}  // namespace qiro::host
