#include "transfer/export/migration_link.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "base/base64.h"
#include "otp/base32.h"

namespace qiro {
namespace {

// Field numbers of MigrationPayload and its OtpParameters.
enum PayloadField : std::uint32_t {
  kAccount = 1,
  kVersion = 2,
  kBatchSize = 3,
  kBatchIndex = 4,
  kBatchId = 5
};
enum AccountField : std::uint32_t {
  kSecret = 1,
  kName = 2,
  kIssuer = 3,
  kAlgorithm = 4,
  kDigits = 5,
  kType = 6,
  kCounter = 7
};

void varint(WipingString& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void number(WipingString& out, std::uint32_t field, std::uint64_t value) {
  varint(out, std::uint64_t{field} << 3);
  varint(out, value);
}

void bytes(WipingString& out, std::uint32_t field, const void* data, std::size_t size) {
  varint(out, (std::uint64_t{field} << 3) | 2);
  varint(out, size);
  out.append(static_cast<const char*>(data), size);
}

std::uint64_t algorithmCode(EntryAlgorithm a) {
  switch (a) {
    case EntryAlgorithm::Sha1:
      return 1;
    case EntryAlgorithm::Sha256:
      return 2;
    case EntryAlgorithm::Sha512:
      return 3;
  }
  throw std::logic_error("algorithm");
}

// Our reader takes the part of the name before a ":" as the issuer when the issuer field is
// empty, and the part after it as the account; a name with a ":" keeps its account that way.
std::string accountName(const Entry& e) {
  if (e.account.find(':') == std::string::npos) return e.account;
  return (e.issuer.find(':') == std::string::npos ? e.issuer : std::string()) + ":" + e.account;
}

WipingString accountMessage(const Entry& e) {
  WipingString out;
  const SecureBytes key = decodeBase32Key(e.secret);
  bytes(out, kSecret, key.data(), key.size());
  const std::string name = accountName(e);
  bytes(out, kName, name.data(), name.size());
  bytes(out, kIssuer, e.issuer.data(), e.issuer.size());
  number(out, kAlgorithm, algorithmCode(e.algorithm));
  number(out, kDigits, e.digits == 8 ? 2 : 1);
  number(out, kType, e.type == EntryType::Hotp ? 1 : 2);
  if (e.type == EntryType::Hotp) number(out, kCounter, static_cast<std::uint64_t>(e.counter));
  return out;
}

// base64 with its "+", "/" and "=" percent-encoded, so the value survives as a query.
WipingString linkFor(const WipingString& payload) {
  std::string encoded =
      base64::encode(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  const ScopedWipe wipe(encoded);
  WipingString link = "otpauth-migration://offline?data=";
  for (char c : encoded) {
    if (c == '+')
      link += "%2B";
    else if (c == '/')
      link += "%2F";
    else if (c == '=')
      link += "%3D";
    else
      link.push_back(c);
  }
  return link;
}

std::string displayName(const Entry& e) {
  if (!e.issuer.empty()) return e.issuer;
  if (!e.account.empty()) return e.account;
  return "An entry";
}

}  // namespace

bool migrationCarries(const Entry& e) {
  if (e.type == EntryType::Steam) return false;
  if (e.digits != 6 && e.digits != 8) return false;
  return e.type == EntryType::Hotp || e.period == 30;
}

MigrationExport migrationExport(const std::vector<Entry>& entries, std::uint32_t batchId) {
  MigrationExport out;
  std::vector<const Entry*> carried;
  for (const Entry& e : entries) {
    if (e.deleted) continue;
    if (migrationCarries(e)) {
      carried.push_back(&e);
    } else {
      out.excluded.push_back(displayName(e));
    }
  }
  const std::size_t parts =
      (carried.size() + kMigrationAccountsPerLink - 1) / kMigrationAccountsPerLink;
  for (std::size_t part = 0; part < parts; ++part) {
    WipingString payload;
    const std::size_t end = std::min(carried.size(), (part + 1) * kMigrationAccountsPerLink);
    for (std::size_t i = part * kMigrationAccountsPerLink; i < end; ++i) {
      const WipingString account = accountMessage(*carried[i]);
      bytes(payload, kAccount, account.data(), account.size());
    }
    number(payload, kVersion, 1);
    number(payload, kBatchSize, parts);
    number(payload, kBatchIndex, part);
    number(payload, kBatchId, batchId);
    out.links.push_back(linkFor(payload));
  }
  return out;
}

MigrationExport migrationExport(const std::vector<Entry>& entries) {
  std::uint32_t id = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&id), sizeof id) != 1) {
    throw std::runtime_error("random source failed");
  }
  // Google's field is a signed 32-bit number: stay positive.
  return migrationExport(entries, id & 0x7fffffff);
}

}  // namespace qiro
