#include "vault/committed.h"

#include <cmath>

#include "otp/base32.h"
#include "otp/codes.h"

namespace qiro {

struct CommittedVault::Index {
  std::unordered_map<std::string_view, std::size_t> byId;
  std::vector<SecureBytes> keys;  // aligned with the entries
};

CommittedVault::CommittedVault(VaultDocument document) : document_(std::move(document)) {}

CommittedVault::~CommittedVault() { wipeDocument(document_); }

const CommittedVault::Index& CommittedVault::index() const {
  std::call_once(indexed_, [this] {
    auto index = std::make_unique<Index>();
    const auto& entries = document_.entries;
    index->byId.reserve(entries.size());
    index->keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      index->byId.emplace(entries[i].id, i);
      index->keys.push_back(decodeBase32Key(entries[i].secret));
    }
    index_ = std::move(index);
  });
  return *index_;
}

const Entry* CommittedVault::find(std::string_view id) const {
  const Index& ix = index();
  const auto it = ix.byId.find(id);
  return it == ix.byId.end() ? nullptr : &document_.entries[it->second];
}

CommittedVault::Codes CommittedVault::codes(std::span<const std::string> ids, double seconds,
                                            bool withNext) const {
  const Index& ix = index();
  Codes out;
  out.current.resize(ids.size());
  if (withNext) out.next.resize(ids.size());
  CodeBatch batch;
  const auto& entries = document_.entries;
  std::size_t at = entries.size();  // where the last id was found
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // A list asks in an order that mostly follows the stored one: the entry after the last
    // one found is tried before the index.
    if (at + 1 < entries.size() && entries[at + 1].id == ids[i]) {
      ++at;
    } else {
      const auto it = ix.byId.find(ids[i]);
      if (it == ix.byId.end()) continue;
      at = it->second;
    }
    const Entry& e = entries[at];
    if (e.deleted) continue;
    const CodeParams params = codeParams(e);
    out.current[i] = batch.code(params, ix.keys[at], seconds);
    if (withNext && e.type != EntryType::Hotp) {
      out.next[i] = batch.code(params, ix.keys[at], nextCodeTime(e.period, seconds));
    }
  }
  return out;
}

}  // namespace qiro
