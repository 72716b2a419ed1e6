#include "lib/bridge.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "lib/command_runner.h"
#include "lib/frame_endpoint.h"
#include "lib/invoke_request.h"
#include "lib/origin.h"
#include "lib/reply.h"
#include "lib/scheme_response.h"
#include "window/frame_command.h"

namespace qiro::host {

namespace {

std::string currentUri(WebKitWebView* view) {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr ? uri : "";
}

// Every bridge alive, for requests that name only their web view (main thread only).
std::vector<Bridge*>& liveBridges() {
  static std::vector<Bridge*> bridges;
  return bridges;
}

// The request's body; none when it states or runs to more than `limit` bytes, which are then
// never read.
std::optional<WipingString> readBody(WebKitURISchemeRequest* request, std::size_t limit,
                                     std::optional<std::uint64_t> stated) {
  if (stated && *stated > limit) return std::nullopt;
  WipingString text;
  std::unique_ptr<GInputStream, decltype(&g_object_unref)> body(
      webkit_uri_scheme_request_get_http_body(request), g_object_unref);
  if (!body) return text;
  if (stated) text.reserve(*stated + 1);
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  while (text.size() <= limit) {
    const std::size_t had = text.size();
    const std::size_t want = std::min(kChunk, limit + 1 - had);
    text.resize(had + want);
    gsize got = 0;
    const bool read =
        g_input_stream_read_all(body.get(), text.data() + had, want, &got, nullptr, nullptr);
    text.resize(had + got);
    if (!read) throw std::runtime_error("request body unreadable");
    if (got < want) break;
  }
  if (text.size() > limit) return std::nullopt;
  return text;
}

}  // namespace

Bridge::Bridge(MainWindow& main) : main_(main), commands_(std::make_unique<CommandRunner>(main)) {
  liveBridges().push_back(this);
}

Bridge::~Bridge() { std::erase(liveBridges(), this); }

Bridge* Bridge::ofRequest(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto& bridges = liveBridges();
  const auto found = std::find_if(bridges.begin(), bridges.end(), [view](const Bridge* b) {
    return view != nullptr && b->main_.view == view;
  });
  return found != bridges.end() ? *found : nullptr;
}

void Bridge::serveFrameRequest(WebKitURISchemeRequest* request) {
  Bridge* bridge = ofRequest(request);
  if (bridge == nullptr) {
    serveFrame(request, nullptr, nullptr);
    return;
  }
  serveFrame(request, &bridge->main_, bridge->commands_.get());
}

void Bridge::serveInvokeRequest(WebKitURISchemeRequest* request) {
  Bridge* bridge = ofRequest(request);
  const PageRequestFacts facts =
      pageRequestFacts(request, bridge != nullptr ? &bridge->main_ : nullptr);
  if (const auto refusal = checkInvokeRequest(facts)) {
    refuse(request, *refusal);
    return;
  }
  auto pending = std::make_shared<PendingReply>(request);
  // What the bodies waiting for their answers leave of the bound, for this one.
  const std::shared_ptr<std::size_t> in_flight = bridge->bodies_in_flight_;
  const std::size_t room = std::min(kMaxMessageBytes, kMaxBytesInFlight - *in_flight);
  // The body is the page's own text, held in memory: reading it does not wait on anything.
  std::optional<WipingString> text;
  std::optional<BridgeCall> call;
  try {
    text = readBody(request, room, facts.content_length);
    if (text) call = parseBridgeMessage(*text);
  } catch (...) {
    pending->settle(BridgeOutcome::error(""));
    return;
  }
  if (!text) {
    pending->settle(BridgeOutcome::error(std::string(kMessageTooLarge)));
    return;
  }
  const std::size_t held = text->size();
  *in_flight += held;
  pending->then([in_flight, held] { *in_flight -= held; });
  text.reset();
  bridge->dispatch(std::move(call), std::move(pending));
}

void Bridge::pageDiscarded() { commands_->discard(); }

void Bridge::dispatch(std::optional<BridgeCall> call, std::shared_ptr<PendingReply> pending) {
  if (!call) {
    pending->settle(BridgeOutcome::error(""));
    return;
  }

  // The access rule: window `main`, page on the asset origin, a command of the table.
  const std::string uri = currentUri(main_.view);
  const CommandSpec* row = findCommand(call->cmd);
  if (row == nullptr || main_.window == nullptr || !isGranted(main_.label, uri, call->cmd)) {
    const bool frame = call->cmd == kFrameCommand;
    pending->settle(BridgeOutcome::error(frame ? std::string(kFrameRefusal) : std::string()));
    return;
  }

  if (call->cmd == kFrameCommand) {
    const ParsedAction parsed = parseWindowAction(call->args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
      pending->settle(BridgeOutcome::error(*error));
      return;
    }
    // Checked again inside the command itself.
    if (main_.label != "main" || !isAssetOrigin(uri)) {
      pending->settle(BridgeOutcome::error(std::string(kFrameRefusal)));
      return;
    }
    performFrameAction(main_, std::get<WindowAction>(parsed), [pending](const FrameResult& r) {
      pending->settle(r.ok ? BridgeOutcome{true, frameStateJson(r.maximized)}
                           : BridgeOutcome::error(r.error));
    });
    return;
  }

  if (row->secret_reply) pending->padSecret();
  commands_->run(*row, std::move(*call), std::move(pending));
}

}  // namespace qiro::host
