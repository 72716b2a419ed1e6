#include "vault/actions.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "vault/checker.h"
#include "vault/field_rules.h"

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

void importEntries(VaultDocument& doc, const VaultDocument& current,
                   const std::vector<Entry>& entries) {
  const std::vector<bool> fresh = newSetups(entries, current.entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!fresh[i]) continue;
    Entry added = entries[i];
    added.id = newUuid();
    added.order = static_cast<std::int64_t>(doc.entries.size());
    doc.entries.push_back(std::move(added));
  }
}

void withPrefs(Prefs& prefs, const PrefsChange& change) {
  if (change.theme) prefs.theme = *change.theme;
  if (change.hide) prefs.hide = *change.hide;
  if (change.compact) prefs.compact = *change.compact;
  if (change.showNext) prefs.showNext = *change.showNext;
  if (change.sort) prefs.sort = *change.sort;
  if (change.autoLock) prefs.autoLock = *change.autoLock;
}

// The page's preference fields, judged by their rules as the document reader judges them:
// known fields' failures in rule order, then unknown names in the message's order.
PrefsChange readPrefsChange(const nlohmann::json& fields) {
  if (!fields.is_object()) raiseOne("prefs", "prefs " + std::string(rule_messages::kObject));
  const auto& rules = prefsRules();
  Prefs values;
  std::vector<bool> given(rules.size());
  std::vector<Verdict> verdicts(rules.size(), Verdict::Ok);
  std::vector<std::string_view> unknown;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    std::size_t i = 0;
    while (i < rules.size() && rules[i].name != it.key()) ++i;
    if (i == rules.size()) {
      unknown.emplace_back(it.key());
      continue;
    }
    const auto& rule = rules[i];
    const nlohmann::json& v = it.value();
    given[i] = true;
    Verdict& verdict = verdicts[i];
    if (v.is_string()) {
      verdict = judgeText(rule, v.get_ref<const std::string&>());
      if (verdict == Verdict::Ok) storeText(rule, values, v.get_ref<const std::string&>());
    } else if (v.is_number()) {
      verdict = judgeNumber(rule, v.get<double>());
      if (verdict == Verdict::Ok) storeNumber(rule, values, v.get<double>());
    } else if (v.is_boolean()) {
      verdict = rule.kind == FieldKind::Flag ? Verdict::Ok : Verdict::Broken;
      if (verdict == Verdict::Ok) storeFlag(rule, values, v.get<bool>());
    } else {
      verdict = Verdict::Broken;
    }
  }
  Checker checker;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (given[i]) report(rules[i], verdicts[i], childPath("prefs", rules[i].name), checker);
  }
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    if (!checker.keepsMore()) {
      checker.countOnly(unknown.size() - i);
      break;
    }
    checker.must(childPath("prefs", shownKey(unknown[i])), rule_messages::kUnknown);
  }
  if (!checker.empty()) checker.raise();
  const auto has = [&](std::string_view name) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].name == name) return static_cast<bool>(given[i]);
    }
    return false;
  };
  PrefsChange change;
  if (has("theme")) change.theme = values.theme;
  if (has("hide")) change.hide = values.hide;
  if (has("compact")) change.compact = values.compact;
  if (has("showNext")) change.showNext = values.showNext;
  if (has("sort")) change.sort = values.sort;
  if (has("autoLock")) change.autoLock = values.autoLock;
  return change;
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
  wipeDocument(data);
  wipeEntry(entry);
  for (Entry& e : entries) wipeEntry(e);
}

VaultAction VaultAction::replace(VaultDocument document) {
  VaultAction a;
  a.type = VaultActionType::Replace;
  a.data = std::move(document);
  return a;
}

VaultAction VaultAction::replace(VaultDocument document, AlreadyValidated) {
  VaultAction a = replace(std::move(document));
  a.dataValidated = true;
  return a;
}

VaultAction VaultAction::setPrefs(PrefsChange change) {
  VaultAction a;
  a.type = VaultActionType::Prefs;
  a.prefs = change;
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

VaultAction VaultAction::purge(std::string id) {
  return withId(VaultActionType::Purge, std::move(id));
}
VaultAction VaultAction::favorite(std::string id) {
  return withId(VaultActionType::Favorite, std::move(id));
}
VaultAction VaultAction::use(std::string id, double at) {
  VaultAction a = withId(VaultActionType::Use, std::move(id));
  a.at = at;
  return a;
}
VaultAction VaultAction::trash(std::string id) {
  return withId(VaultActionType::Delete, std::move(id));
}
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
    case VaultActionType::Put:
    case VaultActionType::Import:
      throw UserError("The vault action " + std::string(toString(*type)) +
                      " has a command of its own");
    case VaultActionType::Prefs:
      a.prefs = readPrefsChange(member(value, "prefs"));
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

VaultDocument applyAction(const VaultDocument& current, VaultAction action) {
  if (action.type == VaultActionType::Replace) {
    if (!action.dataValidated) validateVault(action.data);
    return std::move(action.data);
  }
  VaultDocument next = current;
  // A refused change drops its copy of every secret: wiped first.
  ScopedWipe guard(next);
  Entry* target = nullptr;
  if (takesId(action.type)) {
    auto it = std::find_if(next.entries.begin(), next.entries.end(),
                           [&](const Entry& e) { return e.id == action.id; });
    if (it == next.entries.end()) throw UserError(msg::kNoAccount);
    target = &*it;
  }
  switch (action.type) {
    case VaultActionType::Prefs:
      withPrefs(next.prefs, action.prefs);
      break;
    case VaultActionType::Reorder:
      reorder(next, action.ids);
      break;
    case VaultActionType::Put:
      put(next, action.entry);
      break;
    case VaultActionType::Import:
      importEntries(next, current, action.entries);
      break;
    case VaultActionType::Purge:
      if (!target->deleted) throw UserError(msg::kNotInTrash);
      next.entries.erase(next.entries.begin() + (target - next.entries.data()));
      target = nullptr;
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
      break;
  }
  // `current` passed validation: what changed is all that can fail it.
  Checker checker;
  if (action.type == VaultActionType::Prefs) {
    checkPrefsValues(next.prefs, "prefs", checker);
  } else if (takesId(action.type)) {
    if (target != nullptr) {
      const auto index = static_cast<std::size_t>(target - next.entries.data());
      checkEntryValues(*target, indexPath("entries", index), checker);
    }
  } else {
    validateVault(next);
  }
  if (!checker.empty()) checker.raise();
  guard.keep();
  return next;
}

}  // namespace qiro
