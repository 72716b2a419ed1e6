// parseVault on arbitrary text: it either refuses with a UserError or returns a document
// that passes the in-memory checks and serialises and reads back to the same document. The
// text, read as it goes, must give what the same text parsed whole and read as a tree gives:
// the same document or the same refusal, word for word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_input.h"
#include "vault/document.h"

namespace {

std::string throughTree(std::string_view text, qiro::VaultDocument& out) {
  try {
    const qiro::JsonListBound entries{"entries", 10000};
    const auto tree = qiro::parseBoundedJson<nlohmann::json>(
        text, "The vault is nested too deeply (more than 64 levels)", false, &entries);
    if (tree.is_discarded()) return "The vault is not valid JSON";
    out = qiro::parseVault(tree);
    return {};
  } catch (const qiro::JsonListTooLong&) {
    return "entries must have at most 10000 accounts";
  } catch (const qiro::UserError& e) {
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qiro::VaultDocument doc;
  std::string refusal;
  try {
    doc = qiro::parseVault(text);
  } catch (const qiro::UserError& e) {
    refusal = e.what();
  }
  qiro::VaultDocument fromTree;
  if (throughTree(text, fromTree) != refusal) std::abort();
  if (!refusal.empty()) return 0;
  if (fromTree != doc) std::abort();
  qiro::validateVault(doc);
  const std::string again = qiro::serializeVault(doc);
  if (again != qiro::toJson(doc).dump()) std::abort();
  if (qiro::parseVault(again) != doc) std::abort();
  if (qiro::serializeVault(qiro::parseVault(again)) != again) std::abort();
  return 0;
}
