#include "lib/page_request.h"

#include "lib/identity.h"
#include "lib/origin.h"

namespace qiro::host {

std::optional<PageRefusal> checkPageCaller(const PageRequestFacts& facts) {
  if (!facts.from_main_view || facts.window_label != kMainWindowLabel ||
      !isAssetOrigin(facts.page_uri)) {
    return page_refusals::kForbidden;
  }
  if (facts.method != "POST") return page_refusals::kNotPost;
  return std::nullopt;
}

}  // namespace qiro::host
