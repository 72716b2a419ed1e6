#include "vault/entry_form.h"

#include "base/secure.h"
#include "base/text.h"
#include "otp/base32.h"

namespace qiro {

std::vector<std::string> splitTags(std::string_view text) {
  std::vector<std::string> tags;
  for (;;) {
    const std::size_t comma = text.find(',');
    std::string tag = trimUnicodeSpace(text.substr(0, comma));
    if (!tag.empty()) tags.push_back(std::move(tag));
    if (comma == std::string_view::npos) return tags;
    text.remove_prefix(comma + 1);
  }
}

Entry entryFromForm(const EntryForm& form, const Entry* stored) {
  PartialEntry partial = form.fields;
  const ScopedWipe wipe(partial);
  partial.secret = canonicalSecret(form.secretText);
  partial.tags = splitTags(form.tagsText);
  partial.id.reset();
  partial.created.reset();
  partial.deleted.reset();
  partial.order.reset();
  partial.used.reset();
  partial.lastUsed.reset();
  if (stored != nullptr) {
    partial.id = stored->id;
    partial.created = stored->created;
    partial.deleted = stored->deleted;
    partial.order = static_cast<double>(stored->order);
    partial.used = static_cast<double>(stored->used);
    partial.lastUsed = stored->lastUsed;
    if (!form.counterChanged) partial.counter = static_cast<double>(stored->counter);
    if (!form.favoriteChanged) partial.favorite = stored->favorite;
  }
  Entry entry = makeEntry(partial);
  if (trimUnicodeSpace(entry.issuer).empty() && trimUnicodeSpace(entry.account).empty()) {
    wipeEntry(entry);
    throw UserError(kNameRequired);
  }
  return entry;
}

}  // namespace qiro
