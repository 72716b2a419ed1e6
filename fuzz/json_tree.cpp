// readJsonTree on arbitrary text builds exactly the tree nlohmann's parser builds, kind of
// every number included, or refuses where nlohmann refuses (or where the text nests past
// the bound).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_input.h"
#include "tests/support/same_tree.h"

namespace {

std::size_t depthOf(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ours = qiro::readJsonTree(text);
  const auto theirs = nlohmann::json::parse(text, nullptr, false);
  if (theirs.is_discarded()) {
    if (ours) std::abort();
  } else if (!ours) {
    if (depthOf(text) <= qiro::kMaxJsonDepth) std::abort();
  } else if (!qiro::test::sameTree(*ours, theirs)) {
    std::abort();
  }
  return 0;
}
