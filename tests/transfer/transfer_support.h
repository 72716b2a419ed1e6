#pragma once
// Shared by the transfer tests: one canonical set of accounts that every format's fixture
// encodes, a comparison against it, and an encoder for Google Authenticator transfer links.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "otp/base32.h"
#include "vault/document.h"

namespace qiro::test {

struct CanonicalAccount {
  std::string issuer;
  std::string account;
  std::string secret;
  EntryType type;
  EntryAlgorithm algorithm;
  int digits;
  int period;
  std::int64_t counter;
  bool favorite;
  std::string note;
};

inline const std::vector<CanonicalAccount>& canonicalAccounts() {
  static const std::vector<CanonicalAccount> accounts = {
      {"Example Mail", "alice@example.com", "3JSFXIXSWLTZV6Z7MDHT4EAYOQBKPP7S", EntryType::Totp,
       EntryAlgorithm::Sha1, 6, 30, 0, true, "Recovery codes are in the safe"},
      {"Code Forge", "bob@forge.test", "XEHWFBYROYAZMOOKP5HL7YIH52ZQUOTH", EntryType::Totp,
       EntryAlgorithm::Sha256, 8, 60, 0, false, ""},
      {"\u00dcn\u00efcode Bank", "carol", "VO3S6N36ISVDVEZIZMHXYHZFL5CRE5LC", EntryType::Hotp,
       EntryAlgorithm::Sha512, 6, 30, 7, false, "Backup PIN \"2468\"\nsecond line"},
      {"Steam", "dave", "CFIPK7C3WTQDLF2P3EIROTWWMZTZZAOZ", EntryType::Steam, EntryAlgorithm::Sha1,
       5, 30, 0, true, ""},
  };
  return accounts;
}

// What a format can carry: which accounts, and whether bookmarks and notes survive.
struct Carries {
  // The default accepts every account. A replacement must be callable, since calling an empty
  // std::function throws.
  std::function<bool(const CanonicalAccount&)> account = [](const CanonicalAccount&) {
    return true;
  };
  bool favorite = true;
  bool note = true;
};

// Compares entries with the canonical accounts the format carries, in order. A Steam
// entry's digits are not compared: Steam codes do not use them, and steam:// links fix 6.
inline void expectCanonical(const std::vector<Entry>& entries, const Carries& carries) {
  std::vector<CanonicalAccount> expected;
  for (const auto& a : canonicalAccounts()) {
    if (carries.account(a)) expected.push_back(a);
  }
  // Must stop here on a mismatch, because the loop indexes expected by the position in entries. It
  // ends only this function; the calling test goes on.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const CanonicalAccount& a = expected[i];
    SCOPED_TRACE("account " + a.account);
    EXPECT_EQ(e.issuer, a.issuer);
    EXPECT_EQ(e.account, a.account);
    EXPECT_EQ(e.secret, a.secret);
    EXPECT_EQ(e.type, a.type);
    EXPECT_EQ(e.algorithm, a.algorithm);
    if (a.type != EntryType::Steam) {
      EXPECT_EQ(e.digits, a.digits);
    }
    EXPECT_EQ(e.period, a.period);
    EXPECT_EQ(e.counter, a.counter);
    // A format that cannot carry favorites must yield false, not an arbitrary value; likewise the
    // note must then be empty.
    EXPECT_EQ(e.favorite, carries.favorite && a.favorite);
    EXPECT_EQ(e.note, carries.note ? a.note : "");
    EXPECT_FALSE(e.deleted);
    // Canonical accounts have no id, so only its form is checked.
    EXPECT_TRUE(isUuid(e.id));
  }
}

// The canonical accounts as vault entries, with fields no export carries, and one in the
// Trash that no export may show.
inline std::vector<Entry> canonicalVaultEntries() {
  std::vector<Entry> entries;
  for (const CanonicalAccount& a : test::canonicalAccounts()) {
    PartialEntry p;
    p.issuer = a.issuer;
    p.account = a.account;
    p.secret = a.secret;
    p.type = a.type;
    p.algorithm = a.algorithm;
    p.digits = a.digits;
    p.period = a.period;
    p.counter = static_cast<double>(a.counter);
    p.favorite = a.favorite;
    p.note = a.note;
    p.alias = "nick";
    p.tags = std::vector<std::string>{"tag"};
    p.used = 3;
    entries.push_back(makeEntry(p));
  }
  PartialEntry gone;
  gone.issuer = "Trashed";
  gone.secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  gone.deleted = true;
  entries.insert(entries.begin() + 1, makeEntry(gone));
  return entries;
}

inline std::string readFixture(const std::string& name) {
  // Binary mode keeps line endings as they are in the file. If the file cannot be opened, a
  // failure is recorded and the caller gets an empty string.
  std::ifstream in(std::string(QIRO_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- Google Authenticator transfer payloads, written the way the exporting app does ---

class ProtoWriter {
 public:
  void varint(std::uint64_t value) {
    // Writes seven bits at a time, lowest first, and sets the high bit on bytes that have a
    // successor. 300 becomes 0xAC 0x02, and 0 still yields one byte.
    while (value >= 0x80) {
      out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<char>(value));
  }
  void number(std::uint64_t field, std::uint64_t value) {
    // The low three bits of a tag hold the wire type, 0 for a varint: field 4 gives 0x20. In
    // bytes() the type is 2, so field 1 gives 0x0A.
    varint(field << 3);
    varint(value);
  }
  void bytes(std::uint64_t field, std::string_view value) {
    varint((field << 3) | 2);
    varint(value.size());
    out_.append(value);
  }
  // Adds neither tag nor length.
  void raw(std::string_view bytes) { out_.append(bytes); }
  // The reference lasts only as long as the writer; the functions below return a copy.
  [[nodiscard]] const std::string& str() const { return out_; }

 private:
  std::string out_;
};

struct GoogleAccount {
  std::string secretBase32;  // empty: no secret field
  std::string name;
  std::string issuer;
  // The defaults are codes, not amounts: SHA-1, 6 digits and TOTP.
  std::uint64_t algorithm = 1;
  std::uint64_t digits = 1;
  std::uint64_t type = 2;
  std::uint64_t counter = 0;
};

inline std::string googleAccountMessage(const GoogleAccount& a) {
  ProtoWriter w;
  if (!a.secretBase32.empty()) {
    const auto key = decodeBase32(a.secretBase32);
    // The payload carries the decoded key bytes, not the base32 text.
    w.bytes(1, std::string(key.begin(), key.end()));
  }
  if (!a.name.empty()) w.bytes(2, a.name);
  if (!a.issuer.empty()) w.bytes(3, a.issuer);
  // These three are written even when 0, so an explicit zero can be tested; a counter of 0 is left
  // out.
  w.number(4, a.algorithm);
  w.number(5, a.digits);
  w.number(6, a.type);
  if (a.counter != 0) w.number(7, a.counter);
  return w.str();
}

struct GoogleBatch {
  std::uint64_t size = 1;
  std::uint64_t index = 0;
  std::uint64_t id = 0;
};

inline std::string googlePayload(const std::vector<GoogleAccount>& accounts,
                                 std::optional<GoogleBatch> batch = std::nullopt) {
  ProtoWriter w;
  for (const auto& a : accounts) w.bytes(1, googleAccountMessage(a));
  w.number(2, 1);  // format version
  // Without a batch the three fields are absent, which differs from passing a default GoogleBatch,
  // whose 1, 0 and 0 are written out.
  if (batch) {
    w.number(3, batch->size);
    w.number(4, batch->index);
    w.number(5, batch->id);
  }
  return w.str();
}

// Standard base64, percent-encoded as the app writes it into its QR codes.
inline std::string googleLink(std::string_view payload) {
  const std::string b64 =
      base64::encode(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  std::string data;
  for (char c : b64) {
    if (c == '+')
      data += "%2B";
    else if (c == '/')
      data += "%2F";
    else if (c == '=')
      data += "%3D";
    else
      data += c;
  }
  return "otpauth-migration://offline?data=" + data;
}

// The canonical accounts a transfer link can carry (no Steam, 30-second periods only).
inline bool googleCarries(const CanonicalAccount& a) {
  // Of the canonical accounts this keeps alice and carol; bob has a 60-second period and dave is a
  // Steam entry.
  return a.type != EntryType::Steam && a.period == 30;
}

inline std::vector<GoogleAccount> canonicalGoogleAccounts() {
  std::vector<GoogleAccount> out;
  for (const auto& a : canonicalAccounts()) {
    if (!googleCarries(a)) continue;
    GoogleAccount g;
    g.secretBase32 = a.secret;
    // The issuer goes into both the label and its own field, so the reader must not end up with it
    // in the account name.
    g.name = a.issuer + ":" + a.account;
    g.issuer = a.issuer;
    g.algorithm = a.algorithm == EntryAlgorithm::Sha1     ? 1
                  : a.algorithm == EntryAlgorithm::Sha256 ? 2
                                                          : 3;
    // Anything other than 8 is encoded as 6 digits, so a canonical account with another count
    // would not survive the trip.
    g.digits = a.digits == 8 ? 2 : 1;
    g.type = a.type == EntryType::Hotp ? 1 : 2;
    g.counter = static_cast<std::uint64_t>(a.counter);
    out.push_back(g);
  }
  return out;
}

}  // namespace qiro::test
