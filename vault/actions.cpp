#include "vault/actions.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "base/secure_json.h"

namespace qiro {

namespace msg = action_messages;

namespace {

constexpr std::array<std::pair<VaultActionType, std::string_view>, 11> kTypeNames{{
    {VaultActionType::Replace, "replace"},
    {VaultActionType::Prefs, "prefs"},
    {VaultActionType::Reorder, "reorder"},
    {VaultActionType::Put, "put"},
    {VaultActionType::Import, "import"},
    {VaultActionType::Purge, "purge"},
    {VaultActionType::Favorite, "favorite"},
    {VaultActionType::Use, "use"},
    {VaultActionType::Delete, "delete"},
    {VaultActionType::Restore, "restore"},
    {VaultActionType::Advance, "advance"},
}};

VaultAction withId(VaultActionType type, std::string id) {
  VaultAction a;
  a.type = type;
  a.id = std::move(id);
  return a;
}

bool takesId(VaultActionType t) {
  switch (t) {
    case VaultActionType::Purge:
    case VaultActionType::Favorite:
    case VaultActionType::Use:
    case VaultActionType::Delete:
    case VaultActionType::Restore:
    case VaultActionType::Advance:
      return true;
    default:
      return false;
  }
}

// Entries by `order`, ties kept in list position: the custom order as the list shows it.
void reorder(VaultDocument& doc, const std::vector<std::string>& ids) {
  std::unordered_map<std::string_view, std::size_t> indexById;
  for (std::size_t i = 0; i < doc.entries.size(); ++i) indexById.emplace(doc.entries[i].id, i);
  std::unordered_set<std::string_view> named;
  for (const auto& id : ids) {
    if (!indexById.contains(id) || !named.insert(id).second) {
      throw UserError(msg::kBadOrder);
    }
  }
  std::vector<std::size_t> sequence(doc.entries.size());
  std::iota(sequence.begin(), sequence.end(), std::size_t{0});
  std::stable_sort(sequence.begin(), sequence.end(), [&](std::size_t a, std::size_t b) {
    return doc.entries[a].order < doc.entries[b].order;
  });
  // The named entries trade places among the positions they already hold.
  auto next = ids.begin();
  for (auto& slot : sequence) {
    if (named.contains(doc.entries[slot].id)) slot = indexById.at(*next++);
  }
  for (std::size_t position = 0; position < sequence.size(); ++position) {
    doc.entries[sequence[position]].order = static_cast<std::int64_t>(position);
  }
  doc.prefs.sort = SortOrder::Custom;
}

void put(VaultDocument& doc, const Entry& entry) {
  for (const auto& e : doc.entries) {
    if (e.id != entry.id && sameSecret(e, entry)) {
      throw UserError(msg::kSameSecret);
    }
  }
  auto it = std::find_if(doc.entries.begin(), doc.entries.end(),
                         [&](const Entry& e) { return e.id == entry.id; });
  if (it == doc.entries.end()) {
    doc.entries.push_back(entry);
  } else {
    *it = entry;
  }
}

void importEntries(VaultDocument& doc, const std::vector<Entry>& entries) {
  for (const auto& given : entries) {
    const bool known = std::any_of(doc.entries.begin(), doc.entries.end(),
                                   [&](const Entry& e) { return sameSecret(e, given); });
    if (known) continue;
    Entry added = given;
    added.id = newUuid();
    added.order = static_cast<std::int64_t>(doc.entries.size());
    doc.entries.push_back(std::move(added));
  }
}

// Overwrites the given preference members; the result is validated as a whole afterwards,
// so unknown members and values out of range refuse the action.
VaultDocument withPrefs(const VaultDocument& doc, const nlohmann::json& fields) {
  if (!fields.is_object()) {
    throw ValidationError(std::vector<ValidationIssue>{{"prefs", "prefs must be an object"}});
  }
  // Only the preferences go through JSON; the entries are checked in memory afterwards.
  nlohmann::json prefs = nlohmann::json::parse(toJson(doc.prefs).dump());
  for (auto it = fields.begin(); it != fields.end(); ++it) prefs[it.key()] = it.value();
  VaultDocument next = doc;
  next.prefs =
      parseVault(nlohmann::json{{"version", 1}, {"entries", nlohmann::json::array()}, {"prefs", prefs}})
          .prefs;
  validateVault(next);
  return next;
}

const nlohmann::json& member(const nlohmann::json& v, const char* name) {
  auto it = v.find(name);
  if (it == v.end()) throw UserError(std::string("The vault action has no ") + name);
  return *it;
}

std::string textMember(const nlohmann::json& v, const char* name) {
  const auto& m = member(v, name);
  if (!m.is_string()) throw UserError(std::string("The vault action's ") + name + " must be text");
  return m.get<std::string>();
}

}  // namespace

std::string_view toString(VaultActionType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return name;
  }
  return "prefs";
}

std::optional<VaultActionType> vaultActionTypeFromString(std::string_view name) {
  for (const auto& [t, n] : kTypeNames) {
    if (n == name) return t;
  }
  return std::nullopt;
}

VaultAction::~VaultAction() {
  wipeJson(data);
  wipeEntry(entry);
  for (Entry& e : entries) wipeEntry(e);
}

VaultAction VaultAction::replace(nlohmann::json document) {
  VaultAction a;
  a.type = VaultActionType::Replace;
  a.data = std::move(document);
  return a;
}

VaultAction VaultAction::replace(const VaultDocument& document) {
  WipingString text;
  serializeVault(document, text);
  return replace(nlohmann::json::parse(text));
}

VaultAction VaultAction::setPrefs(nlohmann::json fields) {
  VaultAction a;
  a.type = VaultActionType::Prefs;
  a.prefs = std::move(fields);
  return a;
}

VaultAction VaultAction::reorder(std::vector<std::string> ids) {
  VaultAction a;
  a.type = VaultActionType::Reorder;
  a.ids = std::move(ids);
  return a;
}

VaultAction VaultAction::put(Entry entry) {
  VaultAction a;
  a.type = VaultActionType::Put;
  a.entry = std::move(entry);
  return a;
}

VaultAction VaultAction::importEntries(std::vector<Entry> entries) {
  VaultAction a;
  a.type = VaultActionType::Import;
  a.entries = std::move(entries);
  return a;
}

VaultAction VaultAction::purge(std::string id) { return withId(VaultActionType::Purge, std::move(id)); }
VaultAction VaultAction::favorite(std::string id) {
  return withId(VaultActionType::Favorite, std::move(id));
}
VaultAction VaultAction::use(std::string id, double at) {
  VaultAction a = withId(VaultActionType::Use, std::move(id));
  a.at = at;
  return a;
}
VaultAction VaultAction::trash(std::string id) { return withId(VaultActionType::Delete, std::move(id)); }
VaultAction VaultAction::restore(std::string id) {
  return withId(VaultActionType::Restore, std::move(id));
}
VaultAction VaultAction::advance(std::string id) {
  return withId(VaultActionType::Advance, std::move(id));
}

VaultAction parseVaultAction(const nlohmann::json& value) {
  if (!value.is_object()) throw UserError("The vault action must be an object");
  const auto type = vaultActionTypeFromString(textMember(value, "type"));
  if (!type) throw UserError("Unknown vault action");
  VaultAction a;
  a.type = *type;
  switch (*type) {
    case VaultActionType::Replace:
      a.data = member(value, "data");
      break;
    case VaultActionType::Prefs:
      a.prefs = member(value, "prefs");
      break;
    case VaultActionType::Reorder: {
      const auto& ids = member(value, "ids");
      if (!ids.is_array()) throw UserError("The vault action's ids must be a list");
      for (const auto& id : ids) {
        if (!id.is_string()) throw UserError(msg::kBadOrder);
        a.ids.push_back(id.get<std::string>());
      }
      break;
    }
    case VaultActionType::Put:
      a.entry = parseEntry(member(value, "entry"));
      break;
    case VaultActionType::Import: {
      const auto& entries = member(value, "entries");
      if (!entries.is_array()) throw UserError("The vault action's entries must be a list");
      for (const auto& e : entries) a.entries.push_back(parseEntry(e));
      break;
    }
    default:
      break;
  }
  if (takesId(*type)) a.id = textMember(value, "id");
  if (*type == VaultActionType::Use) {
    const auto& at = member(value, "at");
    if (!at.is_number()) throw UserError("The vault action's at must be a number");
    a.at = at.get<double>();
  }
  return a;
}

VaultDocument applyAction(const VaultDocument& current, const VaultAction& action) {
  switch (action.type) {
    case VaultActionType::Replace:
      return parseVault(action.data);
    case VaultActionType::Prefs:
      return withPrefs(current, action.prefs);
    default:
      break;
  }
  VaultDocument next = current;
  // A refused change drops its copy of every secret: wiped first.
  struct WipeUnlessKept {
    VaultDocument& document;
    int exceptions = std::uncaught_exceptions();
    ~WipeUnlessKept() {
      if (std::uncaught_exceptions() > exceptions) {
        for (Entry& e : document.entries) wipeEntry(e);
      }
    }
  } guard{next};
  Entry* target = nullptr;
  if (takesId(action.type)) {
    auto it = std::find_if(next.entries.begin(), next.entries.end(),
                           [&](const Entry& e) { return e.id == action.id; });
    if (it == next.entries.end()) throw UserError(msg::kNoAccount);
    target = &*it;
  }
  switch (action.type) {
    case VaultActionType::Reorder:
      reorder(next, action.ids);
      break;
    case VaultActionType::Put:
      put(next, action.entry);
      break;
    case VaultActionType::Import:
      importEntries(next, action.entries);
      break;
    case VaultActionType::Purge:
      if (!target->deleted) throw UserError(msg::kNotInTrash);
      next.entries.erase(next.entries.begin() + (target - next.entries.data()));
      break;
    case VaultActionType::Favorite:
      target->favorite = !target->favorite;
      break;
    case VaultActionType::Use:
      // `used` past 2^53 - 1 is left for validation to refuse.
      target->used += 1;
      target->lastUsed = action.at;
      break;
    case VaultActionType::Delete:
      target->deleted = true;
      break;
    case VaultActionType::Restore:
      target->deleted = false;
      break;
    case VaultActionType::Advance:
      if (target->type != EntryType::Hotp || target->deleted) {
        throw UserError(msg::kCannotAdvance);
      }
      target->counter += 1;
      break;
    case VaultActionType::Replace:
    case VaultActionType::Prefs:
      break;
  }
  validateVault(next);
  return next;
}

}  // namespace qiro
