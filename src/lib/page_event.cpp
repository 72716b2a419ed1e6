#include "lib/page_event.h"

#include "lib/origin.h"

namespace qiro::host {

namespace {

const char* eventName(PageEvent event) {
  switch (event) {
    case PageEvent::CloseRequest:
      return "norvo-close-request";
    case PageEvent::LockRequest:
      return "norvo-lock-request";
  }
  return "";
}

}  // namespace

bool tellPage(WebKitWebView* view, PageEvent event) {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  if (uri == nullptr || !isPageDocument(uri)) return false;
  // The name is an argument of one fixed function, never part of a script's text.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "name", g_variant_new_string(eventName(event)));
  webkit_web_view_call_async_javascript_function(view, "window.dispatchEvent(new Event(name))", -1,
                                                 g_variant_dict_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  return true;
}

}  // namespace qiro::host
