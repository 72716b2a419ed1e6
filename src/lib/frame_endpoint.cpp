#include "lib/frame_endpoint.h"

#include <memory>
#include <string>

#include "base/secure.h"
#include "lib/command_runner.h"
#include "lib/frame_request.h"
#include "lib/scheme_response.h"

namespace qiro::host {

namespace {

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
      // A code's text may be a setup link with its key.
      respond(request, 200, "OK", reply, "application/json",
              reply == "null" ? 0 : kSecretBodyBytes);
    }
  }
};

}  // namespace

void serveFrame(WebKitURISchemeRequest* request, const MainWindow* main, CommandRunner* runner) {
  FrameRequestFacts facts = pageRequestFacts(request, main);
  facts.from_main_view = facts.from_main_view && runner != nullptr;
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
