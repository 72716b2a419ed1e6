#include "vault/envelope.h"

#include <gtest/gtest.h>
#include <nettle/pbkdf2.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "base/base64.h"
#include "base/text.h"
#include "base/user_error.h"
#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

namespace msg = envelope_messages;

constexpr std::uint32_t kFastIterations = 1000;
constexpr std::string_view kPassphrase = "correct horse battery staple";

Entry sampleEntry(std::string issuer, std::string secret = "JBSWY3DPEHPK3PXP",
                  std::string id = newUuid()) {
  Entry e = entryStart();
  e.id = std::move(id);
  e.issuer = std::move(issuer);
  e.account = "ada@example.com";
  e.secret = std::move(secret);
  e.created = "2025-03-07T10:00:00.000Z";
  return e;
}

VaultDocument sampleDocument() {
  VaultDocument doc = emptyVault();
  doc.entries.push_back(
      sampleEntry("Example", "JBSWY3DPEHPK3PXP", "6f1c3f0e-8a51-4a8e-9a9e-2d8f4a7b1c01"));
  doc.entries.push_back(
      sampleEntry("Другой", "GEZDGNBVGY3TQOJQ", "6f1c3f0e-8a51-4a8e-9a9e-2d8f4a7b1c02"));
  doc.prefs.theme = Theme::Dark;
  return doc;
}

using test::messageOf;

struct Sealed {
  NewKey key;
  std::string text;
};

Sealed sealedSample() {
  Sealed s{newKey(kPassphrase, kFastIterations), {}};
  s.text = envelopeText(sealDocument(sampleDocument(), s.key.key, s.key.salt));
  return s;
}

// Rewrites one member of a valid envelope text.
std::string withMember(const std::string& text, const std::string& name,
                       const nlohmann::ordered_json& value) {
  auto json = nlohmann::ordered_json::parse(text);
  json[name] = value;
  return json.dump();
}

std::string withoutMember(const std::string& text, const std::string& name) {
  auto json = nlohmann::ordered_json::parse(text);
  json.erase(name);
  return json.dump();
}

// AES-256-GCM done here independently of the code under test, so the associated data and
// layout of the format are pinned by the test, not by the implementation.
std::string sealIndependently(std::string_view plaintext, const VaultKey& key,
                              const std::string& salt) {
  const std::string ad = "NORVO-ENVELOPE-V1:auth:PBKDF2-SHA256:600000:" + salt;
  const unsigned char nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<unsigned char> out(plaintext.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, tail = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(ad.data()),
                              static_cast<int>(ad.size())),
            1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())),
            1);
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + len, &tail), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size()), 1);
  EVP_CIPHER_CTX_free(ctx);
  return nlohmann::ordered_json{{"version", 1},
                                {"app", "auth"},
                                {"kdf", "PBKDF2-SHA256"},
                                {"iterations", 600000},
                                {"salt", salt},
                                {"iv", base64::encode(nonce, 12)},
                                {"ciphertext", base64::encode(out.data(), out.size())}}
      .dump();
}

// --- readEnvelope: every check, its message, and which check wins ----------------------

struct ReadCase {
  const char* name;
  std::function<std::string(const std::string& valid)> make;
  std::string expected;  // message, or prefix for the JSON reader's error; "" = accepted
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadEnvelopeTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadEnvelopeTest, GivesTheFirstFailedChecksMessage) {
  static const Sealed sealed = sealedSample();
  const auto& c = GetParam();
  const std::string text = c.make(sealed.text);
  if (c.expected.empty()) {
    EXPECT_NO_THROW((void)readEnvelope(text)) << c.name;
  } else {
    EXPECT_TRUE(messageOf([&] { (void)readEnvelope(text); }).starts_with(c.expected))
        << c.name << ": " << messageOf([&] { (void)readEnvelope(text); });
  }
}

const std::string kSalt22(22, 'A');  // 16 zero bytes without padding

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadEnvelopeTest,
    ::testing::Values(
        ReadCase{"valid", [](auto& v) { return v; }, ""},
        ReadCase{"over 8 MB, checked before parsing",
                 [](auto&) { return std::string(kMaxEnvelopeChars + 1, 'x'); }, msg::kTooLarge},
        ReadCase{"exactly 8 MB is parsed",
                 [](auto&) { return "{" + std::string(kMaxEnvelopeChars - 1, ' '); },
                 msg::kNotJson},
        ReadCase{"not JSON", [](auto&) { return std::string("{version:1}"); }, msg::kNotJson},
        ReadCase{"number beyond a double", [](auto&) { return std::string("{\"version\":1e400}"); },
                 msg::kNotJson},
        ReadCase{"null", [](auto&) { return std::string("null"); }, msg::kUnsupported},
        ReadCase{"false", [](auto&) { return std::string("false"); }, msg::kUnsupported},
        ReadCase{"zero", [](auto&) { return std::string("0"); }, msg::kUnsupported},
        ReadCase{"empty string", [](auto&) { return std::string("\"\""); }, msg::kUnsupported},
        ReadCase{"array", [](auto&) { return std::string("[1]"); }, msg::kUnsupported},
        ReadCase{"version 2", [](auto& v) { return withMember(v, "version", 2); },
                 msg::kUnsupported},
        ReadCase{"version 1.0", [](auto& v) { return withMember(v, "version", 1.0); }, ""},
        ReadCase{"version as text", [](auto& v) { return withMember(v, "version", "1"); },
                 msg::kUnsupported},
        ReadCase{"version true", [](auto& v) { return withMember(v, "version", true); },
                 msg::kUnsupported},
        ReadCase{"other app", [](auto& v) { return withMember(v, "app", "notes"); },
                 msg::kUnsupported},
        ReadCase{"app missing", [](auto& v) { return withoutMember(v, "app"); }, msg::kUnsupported},
        ReadCase{"other kdf", [](auto& v) { return withMember(v, "kdf", "PBKDF2-SHA512"); },
                 msg::kUnsupported},
        ReadCase{"iterations as text",
                 [](auto& v) { return withMember(v, "iterations", "600000"); }, msg::kUnsupported},
        ReadCase{"fewer iterations", [](auto& v) { return withMember(v, "iterations", 100000); },
                 msg::kUnsupported},
        ReadCase{"iterations 600000.0",
                 [](auto& v) { return withMember(v, "iterations", 600000.0); }, ""},
        ReadCase{"an eighth member", [](auto& v) { return withMember(v, "comment", "hi"); },
                 msg::kUnexpectedFields},
        ReadCase{"version 2 and an eighth member",
                 [](auto& v) { return withMember(withMember(v, "comment", "hi"), "version", 2); },
                 msg::kUnsupported},
        ReadCase{"iv missing", [](auto& v) { return withoutMember(v, "iv"); },
                 msg::kUnexpectedFields},
        ReadCase{"salt a number", [](auto& v) { return withMember(v, "salt", 5); }, msg::kInvalid},
        ReadCase{"salt empty", [](auto& v) { return withMember(v, "salt", ""); }, msg::kInvalid},
        ReadCase{"iv only padding", [](auto& v) { return withMember(v, "iv", "=="); },
                 msg::kInvalid},
        ReadCase{"ciphertext with a space",
                 [](auto& v) { return withMember(v, "ciphertext", "AAAA AAAA"); }, msg::kInvalid},
        ReadCase{"three padding characters",
                 [](auto& v) { return withMember(v, "iv", "AAAAAAAAAAAAAAAAAAAAA==="); },
                 msg::kInvalid},
        ReadCase{"base64url alphabet",
                 [](auto& v) { return withMember(v, "salt", "AAAAAAAAAAAAAAAAAAAAA-=="); },
                 msg::kInvalid},
        ReadCase{"salt without padding", [](auto& v) { return withMember(v, "salt", kSalt22); },
                 ""},
        ReadCase{"salt one = short", [](auto& v) { return withMember(v, "salt", kSalt22 + "="); },
                 msg::kBadBase64},
        ReadCase{"ciphertext length leaves 1",
                 [](auto& v) { return withMember(v, "ciphertext", std::string(25, 'A')); },
                 msg::kBadBase64},
        ReadCase{
            "form is checked on all three before decoding",
            [](auto&
                   v) { return withMember(withMember(v, "salt", kSalt22 + "="), "ciphertext", "*"); },
            msg::kInvalid},
        ReadCase{"decoding is checked on all three before sizes",
                 [](auto& v) { return withMember(withMember(v, "salt", "AAAA"), "iv", "AAAAA"); },
                 msg::kBadBase64},
        ReadCase{"iv of 16 bytes",
                 [](auto& v) { return withMember(v, "iv", "AAAAAAAAAAAAAAAAAAAAAA=="); },
                 msg::kInvalid},
        ReadCase{"salt of 15 bytes",
                 [](auto& v) { return withMember(v, "salt", std::string(20, 'A')); },
                 msg::kInvalid},
        ReadCase{"ciphertext of 15 bytes",
                 [](auto& v) { return withMember(v, "ciphertext", std::string(20, 'A')); },
                 msg::kInvalid},
        ReadCase{"ciphertext of 16 bytes",
                 [](auto& v) { return withMember(v, "ciphertext", "AAAAAAAAAAAAAAAAAAAAAA"); },
                 ""}),
    [](const auto& caseInfo) {
      std::string name;
      for (char c : std::string(caseInfo.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// --- sealing and opening ------------------------------------------------------------------

TEST(EnvelopeTest, RoundTripsAndWritesTheMembersInOrderAsCompactJson) {
  const auto key = newKey(kPassphrase, kFastIterations);
  const VaultDocument doc = sampleDocument();
  const std::string text = envelopeText(sealDocument(doc, key.key, key.salt));

  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> names;
  for (const auto& [name, value] : json.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"version", "app", "kdf", "iterations", "salt", "iv",
                                             "ciphertext"}));
  EXPECT_EQ(json.dump(), text);
  EXPECT_EQ(json["app"], "auth");
  EXPECT_EQ(json["kdf"], "PBKDF2-SHA256");
  EXPECT_EQ(json["iterations"], 600000);
  EXPECT_EQ(json["salt"].get<std::string>().size(), 24u);
  EXPECT_EQ(json["iv"].get<std::string>().size(), 16u);

  EXPECT_EQ(openEnvelope(readEnvelope(text), key.key), doc);
}

TEST(EnvelopeTest, ReadsAnyMemberOrderAndSpacingLikeItsOwnOutput) {
  const Sealed sealed = sealedSample();
  const auto canonical = readEnvelope(sealed.text);
  const auto json = nlohmann::json::parse(sealed.text);  // members sorted by name
  EXPECT_EQ(readEnvelope(json.dump(2)), canonical);
  EXPECT_EQ(readEnvelope(json.dump()), canonical);
  // An escaped character is read as the JSON reader reads it.
  std::string escaped = sealed.text;
  escaped.replace(escaped.find(R"("iv":")") + 6, 1, R"(\u0041)");
  EXPECT_NO_THROW((void)readEnvelope(escaped));
}

TEST(EnvelopeTest, EmptyVaultGivesA196CharacterCiphertext) {
  const auto key = newKey(kPassphrase, kFastIterations);
  EXPECT_EQ(sealDocument(emptyVault(), key.key, key.salt).ciphertext.size(), 196u);
}

TEST(EnvelopeTest, SealingTwiceDiffersOnlyInNonceAndCiphertext) {
  const auto key = newKey(kPassphrase, kFastIterations);
  const auto a = sealDocument(sampleDocument(), key.key, key.salt);
  const auto b = sealDocument(sampleDocument(), key.key, key.salt);
  EXPECT_EQ(a.app, b.app);
  EXPECT_EQ(a.salt, b.salt);
  EXPECT_NE(a.iv, b.iv);
  EXPECT_NE(a.ciphertext, b.ciphertext);
}

TEST(EnvelopeTest, ChangedBoundMembersOrBytesFailAuthentication) {
  const auto key = newKey(kPassphrase, kFastIterations);
  const auto sealed = sealDocument(sampleDocument(), key.key, key.salt);

  auto otherSalt = sealed;
  otherSalt.salt = newKey(kPassphrase, kFastIterations).salt;
  EXPECT_THROW((void)openEnvelope(otherSalt, key.key), EnvelopeAuthError);
  // Even the key derived from the right passphrase over the substituted salt fails.
  EXPECT_THROW(
      (void)openEnvelope(otherSalt, deriveKey(kPassphrase, otherSalt.salt, kFastIterations)),
      EnvelopeAuthError);

  auto otherApp = sealed;
  otherApp.app = "notes";
  EXPECT_THROW((void)openEnvelope(otherApp, key.key), EnvelopeAuthError);
  EXPECT_EQ(messageOf([&] { (void)readEnvelope(envelopeText(otherApp)); }), msg::kUnsupported);

  auto flipped = sealed;
  flipped.ciphertext[10] = flipped.ciphertext[10] == 'A' ? 'B' : 'A';
  EXPECT_THROW((void)openEnvelope(flipped, key.key), EnvelopeAuthError);

  const auto wrong = newKey("another passphrase entirely", kFastIterations);
  EXPECT_THROW((void)openEnvelope(sealed, wrong.key), EnvelopeAuthError);
}

TEST(EnvelopeTest, SaltTextIsBoundCharacterForCharacter) {
  const std::string padded = base64::encode(std::vector<std::uint8_t>(16, 7).data(), 16);
  const std::string unpadded = padded.substr(0, 22);
  const VaultKey key = deriveKey(kPassphrase, unpadded, kFastIterations);
  EXPECT_EQ(key, deriveKey(kPassphrase, padded, kFastIterations));

  // Sealed with the 22-character text: opens as written.
  const auto sealed = sealDocument(sampleDocument(), key, unpadded);
  EXPECT_EQ(openEnvelope(readEnvelope(envelopeText(sealed)), key), sampleDocument());
  // The same salt bytes with padding added afterwards no longer authenticate.
  auto repadded = sealed;
  repadded.salt = padded;
  EXPECT_THROW((void)openEnvelope(readEnvelope(envelopeText(repadded)), key), EnvelopeAuthError);
}

TEST(EnvelopeTest, OpensIndependentlySealedBytesAndDecodesUtf8Forgivingly) {
  const auto key = newKey(kPassphrase, kFastIterations);
  const std::string json = serializeVault(sampleDocument());
  EXPECT_EQ(openEnvelope(readEnvelope(sealIndependently(json, key.key, key.salt)), key.key),
            sampleDocument());
  // A byte-order mark is dropped.
  EXPECT_EQ(openEnvelope(readEnvelope(sealIndependently("\xEF\xBB\xBF" + json, key.key, key.salt)),
                         key.key),
            sampleDocument());
  // A malformed sequence becomes U+FFFD instead of refusing the vault.
  std::string raw = serializeVault(sampleDocument());
  const auto notePos = raw.find(R"("note":"")");
  ASSERT_NE(notePos, std::string::npos);
  raw.replace(notePos, 9, "\"note\":\"x\xFFy\"");
  const auto opened =
      openEnvelope(readEnvelope(sealIndependently(raw, key.key, key.salt)), key.key);
  EXPECT_EQ(opened.entries[0].note, "x\xEF\xBF\xBDy");
}

// A document is validated where it is made (read, or changed by applyAction: the dispatcher's
// tests show a refused change never reaching the store), not again when sealed.
TEST(EnvelopeTest, ValidatesAfterOpening) {
  const auto key = newKey(kPassphrase, kFastIterations);
  EXPECT_THROW((void)openEnvelope(
                   readEnvelope(sealIndependently("{\"version\":1}", key.key, key.salt)), key.key),
               UserError);
  EXPECT_THROW(
      (void)openEnvelope(readEnvelope(sealIndependently("{not json", key.key, key.salt)), key.key),
      UserError);
}

TEST(EnvelopeTest, DeepNestingIsRefusedWhileParsing) {
  // An 8 MB backup of "[" once built a tree of millions of levels (637 MB).
  EXPECT_EQ(messageOf([] { (void)readEnvelope(std::string(kMaxEnvelopeChars, '[')); }),
            msg::kTooDeep);
  // 64 levels are read (and then fail as any other wrong shape); 65 are not.
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_EQ(messageOf([&] { (void)readEnvelope(nested(64)); }), msg::kUnsupported);
  EXPECT_EQ(messageOf([&] { (void)readEnvelope(nested(65)); }), msg::kTooDeep);

  // The decrypted text is held to the same bound.
  const auto key = newKey(kPassphrase, kFastIterations);
  const std::string deep = R"({"version":1,"entries":)" + nested(100000) + "}";
  EXPECT_EQ(messageOf([&] {
              (void)openEnvelope(readEnvelope(envelopeText(sealPlaintext(deep, key.key, key.salt))),
                                 key.key);
            }),
            "The vault is nested too deeply (more than 64 levels)");
}

TEST(EnvelopeTest, PlaintextBoundIsExactly5242880Bytes) {
  const auto key = newKey(kPassphrase, kFastIterations);
  VaultDocument doc = emptyVault();
  for (int i = 0; i < 600; ++i) {
    Entry e = sampleEntry("Issuer");
    // Distinct setups are not required by validation, but keep them apart anyway.
    e.counter = i;
    doc.entries.push_back(std::move(e));
  }
  std::size_t size = serializeVault(doc).size();
  for (auto& e : doc.entries) {
    if (size >= kMaxPlaintextBytes) break;
    const std::size_t add = std::min<std::size_t>(10000, kMaxPlaintextBytes - size);
    e.note.assign(add, 'n');
    size += add;
  }
  ASSERT_EQ(serializeVault(doc).size(), kMaxPlaintextBytes);
  const auto sealed = sealDocument(doc, key.key, key.salt);
  const std::string text = envelopeText(sealed);
  EXPECT_LT(text.size(), kMaxEnvelopeChars);
  EXPECT_EQ(openEnvelope(readEnvelope(text), key.key), doc);

  doc.entries.back().issuer += "x";
  EXPECT_EQ(messageOf([&] { (void)sealDocument(doc, key.key, key.salt); }), msg::kVaultFull);
}

// --- keys ---------------------------------------------------------------------------------

struct LengthCase {
  std::string passphrase;
  bool accepted;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << utf16Length(c.passphrase) << " code units";
}

class NewKeyLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(NewKeyLengthTest, CountsUtf16CodeUnits) {
  const auto& c = GetParam();
  if (c.accepted) {
    const auto key = newKey(c.passphrase, 1);
    EXPECT_EQ(key.salt.size(), 24u);
  } else {
    EXPECT_EQ(messageOf([&] { (void)newKey(c.passphrase, 1); }), msg::kPassphraseLength);
  }
}

const std::string kAstral = "\xF0\x9F\x94\x91";  // U+1F511: two UTF-16 code units
const std::string kAccent = "\xC3\xA9";          // U+00E9: one code unit, two bytes

INSTANTIATE_TEST_SUITE_P(Lengths, NewKeyLengthTest,
                         ::testing::Values(LengthCase{std::string(13, 'a'), false},
                                           LengthCase{std::string(14, 'a'), true},
                                           LengthCase{std::string(1024, 'a'), true},
                                           LengthCase{std::string(1025, 'a'), false},
                                           LengthCase{std::string(12, 'a') + kAstral, true},
                                           LengthCase{std::string(11, 'a') + kAstral, false},
                                           LengthCase{std::string(1023, 'a') + kAstral, false},
                                           LengthCase{std::string(13, 'a') + kAccent, true},
                                           LengthCase{std::string(1024, 'a') + kAccent, false},
                                           LengthCase{"", false}));

TEST(KeyTest, FreshSaltForEveryNewKey) {
  EXPECT_NE(newKey(kPassphrase, 1).salt, newKey(kPassphrase, 1).salt);
}

TEST(KeyTest, PassphraseIsUsedExactlyAsTyped) {
  const std::string salt = newKey(kPassphrase, 1).salt;
  const auto key = [&](std::string_view p) { return deriveKey(p, salt, kFastIterations); };
  EXPECT_NE(key("correct horse battery"), key(" correct horse battery"));
  EXPECT_NE(key("correct horse battery"), key("correct horse battery "));
  // Precomposed é versus e + combining acute.
  EXPECT_NE(key("caf\xC3\xA9 au lait please"), key("cafe\xCC\x81 au lait please"));
  EXPECT_EQ(key("correct horse battery"), key("correct horse battery"));
}

TEST(KeyTest, ProductionDerivationIsPbkdf2Sha256With600000Iterations) {
  const std::string salt = "c2FsdHNhbHRzYWx0c2FsdA==";  // "saltsaltsaltsalt"
  VaultKey expected;
  const std::string_view passphrase = kPassphrase;
  pbkdf2_hmac_sha256(passphrase.size(), reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                     600000, 16, reinterpret_cast<const std::uint8_t*>("saltsaltsaltsalt"), 32,
                     expected.data());
  EXPECT_EQ(deriveKey(passphrase, salt), expected);
  EXPECT_EQ(kKdfIterations, 600000u);
}

TEST(KeyTest, UndecodableSaltIsRefused) {
  EXPECT_THROW((void)deriveKey(kPassphrase, "A"), UserError);
}

// A backup written by this program must stay readable by every later build: the format,
// including the associated-data prefix, is pinned by this file.
TEST(EnvelopeTest, OpensTheStoredFixtureWithItsPassphrase) {
  std::ifstream in(std::string(QIRO_FIXTURES) + "/qiro_encrypted.norvo", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::stringstream text;
  text << in.rdbuf();
  const auto envelope = readEnvelope(text.str());
  const auto doc = openEnvelope(envelope, deriveKey(kPassphrase, envelope.salt));
  ASSERT_EQ(doc.entries.size(), 2u);
  EXPECT_EQ(doc.entries[0].issuer, "Example");
  EXPECT_EQ(doc.entries[0].secret, "JBSWY3DPEHPK3PXP");
  EXPECT_EQ(doc.prefs.theme, Theme::Dark);
  EXPECT_THROW((void)openEnvelope(envelope, deriveKey("wrong passphrase here", envelope.salt)),
               EnvelopeAuthError);
}

}  // namespace
}  // namespace qiro
