#include "vault/entry_list.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "base/text.h"

namespace qiro {
namespace {

std::string haystack(const Entry& e) {
  std::string text = e.alias.value_or("");
  text += ' ';
  text += e.issuer;
  text += ' ';
  text += e.account;
  text += ' ';
  for (std::size_t i = 0; i < e.tags.size(); ++i) {
    if (i > 0) text += ' ';
    text += e.tags[i];
  }
  return text;
}

using Compare = std::function<int(const std::string&, const std::string&)>;

// The user's locale (from the environment, as ICU reads it); byte order if ICU has none. ICU
// reads the C and POSIX locales as en_US_POSIX, whose collation is code point order: a
// platform collation (a web view's included) takes the root collation there.
Compare localeCompare() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
  std::shared_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    return [](const std::string& a, const std::string& b) { return a.compare(b); };
  }
  return [collator](const std::string& a, const std::string& b) {
    UErrorCode s = U_ZERO_ERROR;
    return static_cast<int>(collator->compareUTF8(a, b, s));
  };
}

}  // namespace

bool matchesQuery(const Entry& entry, std::string_view query) {
  return lowerCaseFull(haystack(entry)).find(lowerCaseFull(query)) != std::string::npos;
}

std::vector<const Entry*> sortedEntries(const std::vector<Entry>& entries, SortOrder sort) {
  std::vector<const Entry*> all;
  all.reserve(entries.size());
  for (const Entry& e : entries) all.push_back(&e);
  return sortedEntries(std::move(all), sort);
}

std::vector<const Entry*> sortedEntries(std::vector<const Entry*> sorted, SortOrder sort) {
  std::function<bool(const Entry*, const Entry*)> before;
  switch (sort) {
    case SortOrder::Issuer: {
      Compare compare = localeCompare();
      before = [compare](const Entry* a, const Entry* b) {
        const int byIssuer = compare(a->issuer, b->issuer);
        return byIssuer != 0 ? byIssuer < 0 : compare(a->account, b->account) < 0;
      };
      break;
    }
    case SortOrder::Account: {
      Compare compare = localeCompare();
      before = [compare](const Entry* a, const Entry* b) {
        return compare(a->account, b->account) < 0;
      };
      break;
    }
    case SortOrder::Recent:
      before = [](const Entry* a, const Entry* b) { return a->lastUsed > b->lastUsed; };
      break;
    case SortOrder::Frequent:
      before = [](const Entry* a, const Entry* b) { return a->used > b->used; };
      break;
    case SortOrder::Custom:
      before = [](const Entry* a, const Entry* b) { return a->order < b->order; };
      break;
  }
  std::stable_sort(sorted.begin(), sorted.end(), before);
  return sorted;
}

}  // namespace qiro
