// Entries as the rest of the vault makes them: complete entries from partial ones, the
// duplicate-setup rule, and wiping a dropped copy.
#include <cmath>

#include "base/secure_json.h"
#include "otp/base32.h"
#include "vault/document.h"
#include "vault/checker.h"
#include "vault/field_rules.h"

namespace qiro {

std::string_view toString(Theme t) { return t == Theme::Dark ? "dark" : "light"; }

std::string_view toString(SortOrder s) {
  switch (s) {
    case SortOrder::Issuer: return "issuer";
    case SortOrder::Account: return "account";
    case SortOrder::Recent: return "recent";
    case SortOrder::Frequent: return "frequent";
    case SortOrder::Custom: return "custom";
  }
  return "issuer";
}

VaultDocument emptyVault() { return VaultDocument{}; }

namespace {

// Whether every number of the partial entry is one that an Entry holds as it is.
bool numbersFit(const PartialEntry& p) {
  const auto fits = [](const std::optional<double>& d, std::string_view field) {
    return !d || judgeNumber(entryRule(field), *d) == Verdict::Ok;
  };
  return fits(p.digits, "digits") && fits(p.period, "period") && fits(p.counter, "counter") &&
         fits(p.order, "order") && fits(p.used, "used") && fits(p.lastUsed, "lastUsed");
}

Entry makeEntryThroughJson(const PartialEntry& partial,
                           std::chrono::system_clock::time_point now) {
  nlohmann::json j = nlohmann::json::object();
  if (partial.id) j["id"] = *partial.id;
  if (partial.issuer) j["issuer"] = *partial.issuer;
  if (partial.account) j["account"] = *partial.account;
  if (partial.alias) j["alias"] = *partial.alias;
  if (partial.secret) j["secret"] = *partial.secret;
  if (partial.type) j["type"] = toString(*partial.type);
  if (partial.algorithm) j["algorithm"] = toString(*partial.algorithm);
  if (partial.digits) j["digits"] = *partial.digits;
  if (partial.period) j["period"] = *partial.period;
  if (partial.counter) j["counter"] = *partial.counter;
  if (partial.created) j["created"] = *partial.created;
  if (partial.note) j["note"] = *partial.note;
  if (partial.tags) j["tags"] = *partial.tags;
  if (partial.favorite) j["favorite"] = *partial.favorite;
  if (partial.deleted) j["deleted"] = *partial.deleted;
  if (partial.order) j["order"] = *partial.order;
  if (partial.used) j["used"] = *partial.used;
  if (partial.lastUsed) j["lastUsed"] = *partial.lastUsed;
  return makeEntry(j, now);
}

}  // namespace

Entry makeEntry(const PartialEntry& partial, std::chrono::system_clock::time_point now) {
  // A number out of its bounds is refused in the words the JSON reader uses for it.
  if (!numbersFit(partial)) return makeEntryThroughJson(partial, now);
  auto checked = checkSecret(partial.secret ? std::string_view(*partial.secret) : std::string_view());
  const ScopedWipe wipe(checked.payload);
  if (!checked.ok) throw UserError(checked.why);
  Entry e;
  e.id = partial.id ? *partial.id : newUuid();
  e.issuer = partial.issuer.value_or(std::string());
  e.account = partial.account.value_or(std::string());
  e.alias = partial.alias;
  const SecureBytes key = decodeBase32Key(checked.payload);
  e.secret = encodeBase32(key.data(), key.size());
  e.type = partial.type.value_or(EntryType::Totp);
  e.algorithm = partial.algorithm.value_or(EntryAlgorithm::Sha1);
  e.digits = static_cast<int>(partial.digits.value_or(6));
  e.period = static_cast<int>(partial.period.value_or(30));
  e.counter = static_cast<std::int64_t>(partial.counter.value_or(0));
  e.created = partial.created ? *partial.created : formatUtcMillis(now);
  e.note = partial.note.value_or(std::string());
  if (partial.tags) e.tags = *partial.tags;
  e.favorite = partial.favorite.value_or(false);
  e.deleted = partial.deleted.value_or(false);
  e.order = static_cast<std::int64_t>(partial.order.value_or(0));
  e.used = static_cast<std::int64_t>(partial.used.value_or(0));
  e.lastUsed = partial.lastUsed.value_or(0) + 0.0;  // no negative zero
  validateEntry(e);
  return e;
}

Entry makeEntry(const nlohmann::json& partial, std::chrono::system_clock::time_point now) {
  if (!partial.is_object()) raiseOne("", "The account must be an object");
  std::string secret;
  const ScopedWipe wipeSecret(secret);
  if (auto it = partial.find("secret"); it != partial.end()) {
    if (!it->is_string()) {
      raiseOne("secret", "secret " + entryRule("secret").broken);
    }
    secret = it->get<std::string>();
  }
  auto checked = checkSecret(secret);
  const ScopedWipe wipeChecked(checked.payload);
  if (!checked.ok) throw UserError(checked.why);

  nlohmann::json j = {
      {"id", newUuid()},  {"created", formatUtcMillis(now)},
      {"issuer", ""},     {"account", ""},
      {"type", "totp"},   {"algorithm", "SHA1"},
      {"digits", 6},      {"period", 30},
      {"counter", 0},
  };
  for (auto it = partial.begin(); it != partial.end(); ++it) j[it.key()] = it.value();
  j["secret"] = canonicalSecret(secret);
  struct Wipe {
    nlohmann::json& j;
    ~Wipe() { wipeJson(j); }
  } wipeTree{j};
  return parseEntry(j);
}

void wipeEntry(Entry& e) noexcept {
  wipeString(e.secret);
  wipeString(e.issuer);
  wipeString(e.account);
  wipeString(e.note);
  if (e.alias) wipeString(*e.alias);
  for (auto& tag : e.tags) wipeString(tag);
}

bool sameSecret(const Entry& a, const Entry& b) {
  return a.secret == b.secret && a.type == b.type && a.algorithm == b.algorithm &&
         a.digits == b.digits && a.period == b.period;
}

bool sameSecret(const PartialEntry& a, const PartialEntry& b) {
  return a.secret == b.secret && a.type == b.type && a.algorithm == b.algorithm &&
         a.digits == b.digits && a.period == b.period;
}

}  // namespace qiro
