#include "vault/committed.h"

#include <cmath>

#include "otp/base32.h"
#include "otp/codes.h"

namespace qiro {

struct CommittedVault::Index {
  std::unordered_map<std::string_view, std::size_t> byId;
  std::vector<SecureBytes> keys;  // aligned with the entries
};

void wipeDocument(VaultDocument& document) noexcept {
  for (auto& e : document.entries) wipeEntry(e);
}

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
      std::vector<std::uint8_t> decoded = decodeBase32(entries[i].secret);
      index->keys.emplace_back(decoded.begin(), decoded.end());
      secureWipe(decoded.data(), decoded.size());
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

std::vector<std::optional<std::string>> CommittedVault::codes(std::span<const std::string> ids,
                                                              double seconds, bool next) const {
  const Index& ix = index();
  std::vector<std::optional<std::string>> out(ids.size());
  CodeBatch batch;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto it = ix.byId.find(ids[i]);
    if (it == ix.byId.end()) continue;
    const Entry& e = document_.entries[it->second];
    if (e.deleted) continue;
    if (next && e.type == EntryType::Hotp) continue;
    const double at = next ? nextCodeTime(e.period, seconds) : seconds;
    out[i] = batch.code(codeParams(e), ix.keys[it->second], at);
  }
  return out;
}

}  // namespace qiro
