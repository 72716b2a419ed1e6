#include "base/secure_json.h"

namespace qiro {
namespace {

template <class J>
// NOLINTNEXTLINE(bugprone-exception-escape): only the walk list's std::bad_alloc, ending the program.
void wipeTree(J& root) noexcept {
  std::vector<J*> pending{&root};
  while (!pending.empty()) {
    J* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      wipeString(value->template get_ref<std::string&>());
    } else if (value->is_array()) {
      for (J& item : *value) pending.push_back(&item);
    } else if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        // The tree is emptied below without another key comparison.
        wipeString(const_cast<std::string&>(it.key()));
        pending.push_back(&it.value());
      }
    }
  }
  root = nullptr;
}

}  // namespace

void appendJsonFloat(WipingString& out, double value) {
  const std::string text = nlohmann::json(value).dump();
  out.append(text.data(), text.size());
}

// NOLINTBEGIN(bugprone-exception-escape): as wipeTree
void wipeJson(nlohmann::json& value) noexcept { wipeTree(value); }
void wipeJson(nlohmann::ordered_json& value) noexcept { wipeTree(value); }
void wipe(nlohmann::json& value) noexcept { wipeTree(value); }
// NOLINTEND(bugprone-exception-escape)

}  // namespace qiro
