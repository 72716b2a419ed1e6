#include "lib/commands/view_change.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qiro::host {

nlohmann::json viewChange(const VaultDocument& before, const VaultDocument& after,
                          std::uint64_t revision) {
  std::unordered_map<std::string_view, std::size_t> previous;
  previous.reserve(before.entries.size());
  for (std::size_t i = 0; i < before.entries.size(); ++i) previous.emplace(before.entries[i].id, i);

  nlohmann::json touched = nlohmann::json::array();
  std::vector<bool> kept(before.entries.size(), false);
  std::vector<std::string_view> added;
  for (const Entry& entry : after.entries) {
    const auto found = previous.find(entry.id);
    if (found == previous.end()) {
      added.push_back(entry.id);
      touched.push_back(entryView(entry));
      continue;
    }
    kept[found->second] = true;
    if (!(before.entries[found->second] == entry)) touched.push_back(entryView(entry));
  }

  // The order the page arrives at without being told: the kept in their old order, then the
  // added in the new document's order.
  nlohmann::json removed = nlohmann::json::array();
  std::vector<std::string_view> arrived;
  arrived.reserve(after.entries.size());
  for (std::size_t i = 0; i < before.entries.size(); ++i) {
    if (kept[i]) {
      arrived.push_back(before.entries[i].id);
    } else {
      removed.push_back(before.entries[i].id);
    }
  }
  arrived.insert(arrived.end(), added.begin(), added.end());

  nlohmann::json change = nlohmann::json::object();
  change["revision"] = revision;
  change["entries"] = std::move(touched);
  change["removed"] = std::move(removed);
  bool same_order = true;
  for (std::size_t i = 0; i < after.entries.size() && same_order; ++i) {
    same_order = arrived[i] == after.entries[i].id;
  }
  if (!same_order) {
    nlohmann::json ids = nlohmann::json::array();
    for (const Entry& entry : after.entries) ids.push_back(entry.id);
    change["ids"] = std::move(ids);
  }
  if (!(before.prefs == after.prefs)) change["prefs"] = nlohmann::json(toJson(after.prefs));
  return change;
}

void appendRevisedView(const VaultDocument& document, std::uint64_t revision, std::string& out) {
  serializeView(document, out);
  // The view's closing brace makes way for its revision.
  out.back() = ',';
  out += "\"revision\":";
  out += std::to_string(revision);
  out += '}';
}

}  // namespace qiro::host
