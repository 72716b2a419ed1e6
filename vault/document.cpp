// Entries as the rest of the vault makes them: complete entries from partial ones, the
// duplicate-setup rule, and wiping a dropped copy.
#include "vault/document.h"

#include <array>
#include <unordered_set>

#include "base/secure.h"
#include "otp/base32.h"
#include "vault/checker.h"
#include "vault/field_rules.h"

namespace qiro {

std::string_view toString(Theme t) { return t == Theme::Dark ? "dark" : "light"; }

std::string_view toString(SortOrder s) {
  switch (s) {
    case SortOrder::Issuer:
      return "issuer";
    case SortOrder::Account:
      return "account";
    case SortOrder::Recent:
      return "recent";
    case SortOrder::Frequent:
      return "frequent";
    case SortOrder::Custom:
      return "custom";
  }
  return "issuer";
}

VaultDocument emptyVault() { return VaultDocument{}; }

Entry makeEntry(const PartialEntry& partial, std::chrono::system_clock::time_point now) {
  auto checked =
      checkSecret(partial.secret ? std::string_view(*partial.secret) : std::string_view());
  const ScopedWipe wipe(checked.payload);
  if (!checked.ok) throw UserError(checked.why);
  Entry e = entryStart();
  ScopedWipe guard(e);
  e.id = partial.id ? *partial.id : newUuid();
  if (partial.issuer) e.issuer = *partial.issuer;
  if (partial.account) e.account = *partial.account;
  e.alias = partial.alias;
  const SecureBytes key = decodeBase32Key(checked.payload);
  e.secret = encodeBase32(key.data(), key.size());
  if (partial.type) e.type = *partial.type;
  if (partial.algorithm) e.algorithm = *partial.algorithm;
  e.created = partial.created ? *partial.created : formatUtcMillis(now);
  if (partial.note) e.note = *partial.note;
  if (partial.tags) e.tags = *partial.tags;
  if (partial.favorite) e.favorite = *partial.favorite;
  if (partial.deleted) e.deleted = *partial.deleted;
  // A number is held once its rule accepts it; one out of bounds is refused in its place.
  std::array<bool, kEntryFields> refused{};
  const auto number = [&](const std::optional<double>& given, std::string_view field) {
    if (!given) return;
    const auto& rule = entryRule(field);
    if (judgeNumber(rule, *given) == Verdict::Ok) {
      storeNumber(rule, e, *given + 0.0);  // + 0.0: no negative zero
    } else {
      refused[ruleIndex(rule)] = true;
    }
  };
  number(partial.digits, "digits");
  number(partial.period, "period");
  number(partial.counter, "counter");
  number(partial.order, "order");
  number(partial.used, "used");
  number(partial.lastUsed, "lastUsed");
  Checker checker;
  checkEntryValues(e, "", checker, refused);
  if (!checker.empty()) checker.raise();
  guard.keep();
  return e;
}

void wipeEntry(Entry& e) noexcept {
  wipeString(e.secret);
  wipeString(e.issuer);
  wipeString(e.account);
  wipeString(e.note);
  if (e.alias) wipeString(*e.alias);
  for (auto& tag : e.tags) wipeString(tag);
}

void wipeDocument(VaultDocument& document) noexcept {
  for (auto& e : document.entries) wipeEntry(e);
}

void wipeEntry(PartialEntry& p) noexcept {
  for (auto* text : {&p.secret, &p.issuer, &p.account, &p.note, &p.alias}) {
    if (*text) wipeString(**text);
  }
  if (p.tags) {
    for (auto& tag : *p.tags) wipeString(tag);
  }
}

bool sameSecret(const Entry& a, const Entry& b) {
  return a.secret == b.secret && a.type == b.type && a.algorithm == b.algorithm &&
         a.digits == b.digits && a.period == b.period;
}

namespace {

struct SetupHash {
  std::size_t operator()(const Entry* e) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(e->secret);
    for (const auto part :
         {static_cast<std::size_t>(e->type), static_cast<std::size_t>(e->algorithm),
          static_cast<std::size_t>(e->digits), static_cast<std::size_t>(e->period)}) {
      h = h * 31 + part;
    }
    return h;
  }
};

struct SameSetup {
  bool operator()(const Entry* a, const Entry* b) const { return sameSecret(*a, *b); }
};

}  // namespace

std::vector<bool> newSetups(std::span<const Entry> given, std::span<const Entry> existing) {
  // The set holds the entries themselves, not copies of their secrets.
  std::unordered_set<const Entry*, SetupHash, SameSetup> seen;
  seen.reserve(existing.size() + given.size());
  for (const Entry& e : existing) seen.insert(&e);
  std::vector<bool> fresh;
  fresh.reserve(given.size());
  for (const Entry& e : given) fresh.push_back(seen.insert(&e).second);
  return fresh;
}

bool sameSecret(const PartialEntry& a, const PartialEntry& b) {
  return a.secret == b.secret && a.type == b.type && a.algorithm == b.algorithm &&
         a.digits == b.digits && a.period == b.period;
}

}  // namespace qiro
