#include "base/json_tree.h"

#include "base/json_input.h"
#include "base/json_sax.h"
#include "base/secure_json.h"

namespace qiro {

std::optional<nlohmann::json> readJsonTree(std::string_view text) {
  nlohmann::json root;
  // nlohmann's own tree builder behind the depth bound: the tree nlohmann would build. The
  // reader reports no parse error to it, so a refused text shows only in the result.
  json_input_detail::BoundedDomSax<nlohmann::json> builder(root, /*exceptions=*/false, nullptr);
  if (!saxParseText<nlohmann::json>(text, builder)) {
    wipeJson(root);
    return std::nullopt;
  }
  return root;
}

}  // namespace qiro
