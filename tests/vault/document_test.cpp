#include "vault/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>

#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

using nlohmann::json;

constexpr const char* kSecret = "JBSWY3DPEHPK3PXP";  // canonical, 10 bytes
constexpr const char* kId = "3b241101-e2bb-4255-8caf-4136c566a962";

json validEntry() {
  return json{{"id", kId},
              {"issuer", "Example"},
              {"account", "ann@example.com"},
              {"secret", kSecret},
              {"type", "totp"},
              {"algorithm", "SHA1"},
              {"digits", 6},
              {"period", 30},
              {"counter", 0},
              {"created", "2024-05-01T12:00:00.000Z"}};
}

json validPrefs() {
  return json{{"theme", "light"},  {"hide", false},    {"compact", false},
              {"showNext", false}, {"sort", "issuer"}, {"autoLock", 300}};
}

json documentWith(const json& entry) {
  return json{{"version", 1}, {"entries", json::array({entry})}, {"prefs", validPrefs()}};
}

// One entry read as the text of a document holding it alone.
Entry readEntry(const json& entry) { return parseVault(documentWith(entry).dump()).entries.at(0); }

std::string refusal(const json& document) {
  try {
    (void)parseVault(document.dump());
  } catch (const ValidationError& e) {
    return e.what();
  }
  return {};
}

// One change to an otherwise valid entry, and whether the document must then be refused.
struct EntryCase {
  const char* name;
  const char* field;
  json value;  // null with erase = true removes the field
  bool erase;
  const char* refusedWith;  // nullptr: accepted
};

class EntryField : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryField, BoundsAndForms) {
  const auto& c = GetParam();
  json entry = validEntry();
  if (c.erase) {
    entry.erase(c.field);
  } else {
    entry[c.field] = c.value;
  }
  const std::string why = refusal(documentWith(entry));
  if (c.refusedWith == nullptr) {
    EXPECT_EQ(why, "") << c.name;
  } else {
    EXPECT_NE(why.find(c.refusedWith), std::string::npos) << c.name << ": " << why;
  }
}

const std::string k2048(2048, 'a');
const std::string k2049(2049, 'a');
// 1024 UTF-16 units made of 512 characters outside the basic plane (4 UTF-8 bytes each).
std::string astral(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += "\xF0\x9F\x94\x91";  // U+1F511
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Document, EntryField,
    ::testing::Values(
        EntryCase{"issuer at its bound", "issuer", k2048, false, nullptr},
        EntryCase{"issuer too long", "issuer", k2049, false, "entries[0].issuer"},
        EntryCase{"account too long", "account", k2049, false, "2048"},
        EntryCase{"issuer missing", "issuer", nullptr, true, "entries[0].issuer is required"},
        EntryCase{"created missing", "created", nullptr, true, "entries[0].created is required"},
        EntryCase{"alias 100", "alias", std::string(100, 'x'), false, nullptr},
        EntryCase{"alias 101", "alias", std::string(101, 'x'), false, "entries[0].alias"},
        EntryCase{"alias counted in UTF-16 units", "alias", astral(51), false, "100"},
        EntryCase{"alias of 50 astral characters", "alias", astral(50), false, nullptr},
        EntryCase{"note 10000", "note", std::string(10000, 'n'), false, nullptr},
        EntryCase{"note 10001", "note", std::string(10001, 'n'), false, "10000"},
        EntryCase{"secret lower case", "secret", "jbswy3dpehpk3pxp", false,
                  "Invalid or noncanonical base32 secret"},
        EntryCase{"secret padded", "secret", "JBSWY3DPEHPK3PXP=", false,
                  "Invalid or noncanonical base32 secret"},
        EntryCase{"secret with a pad bit set", "secret", "JBSWY3DPEHPK3PXPJB", false,
                  "Invalid or noncanonical base32 secret"},
        EntryCase{"secret of 1025", "secret", std::string(1025, 'A'), false, "1024"},
        EntryCase{"type in upper case", "type", "TOTP", false, "entries[0].type"},
        EntryCase{"algorithm MD5", "algorithm", "MD5", false, "SHA1, SHA256, SHA512"},
        EntryCase{"digits as text", "digits", "6", false, "entries[0].digits"},
        EntryCase{"digits written 6.0", "digits", 6.0, false, nullptr},
        EntryCase{"digits 4", "digits", 4, false, "5 to 10"},
        EntryCase{"digits 11", "digits", 11, false, "5 to 10"},
        EntryCase{"digits 6.5", "digits", 6.5, false, "whole number"},
        EntryCase{"period 0", "period", 0, false, "1 to 86400"},
        EntryCase{"period 86400", "period", 86400, false, nullptr},
        EntryCase{"period 86401", "period", 86401, false, "1 to 86400"},
        EntryCase{"counter at 2^53 - 2", "counter", 9007199254740990LL, false, nullptr},
        EntryCase{"counter at 2^53 - 1", "counter", 9007199254740991LL, false, "9007199254740990"},
        EntryCase{"counter negative", "counter", -1, false, "entries[0].counter"},
        EntryCase{"counter as a huge unsigned", "counter", 18446744073709551615ULL, false,
                  "entries[0].counter"},
        EntryCase{"created with six fraction digits", "created", "2024-05-01T12:00:00.123456Z",
                  false, nullptr},
        EntryCase{"created without fraction", "created", "2024-05-01T12:00:00Z", false, nullptr},
        EntryCase{"created with an offset", "created", "2024-05-01T12:00:00+00:00", false,
                  "entries[0].created"},
        EntryCase{"created without seconds", "created", "2024-05-01T12:00Z", false, "created"},
        EntryCase{"created 29 February of a leap year", "created", "2024-02-29T00:00:00Z", false,
                  nullptr},
        EntryCase{"created 29 February 1900", "created", "1900-02-29T00:00:00Z", false, "created"},
        EntryCase{"created 29 February 2000", "created", "2000-02-29T00:00:00Z", false, nullptr},
        EntryCase{"created 31 April", "created", "2024-04-31T00:00:00Z", false, "created"},
        EntryCase{"created hour 24", "created", "2024-04-01T24:00:00Z", false, "created"},
        EntryCase{"created second 60", "created", "2024-04-01T23:59:60Z", false, "created"},
        EntryCase{"created lower-case z", "created", "2024-04-01T23:59:59z", false, "created"},
        EntryCase{"created empty fraction", "created", "2024-04-01T23:59:59.Z", false, "created"},
        EntryCase{"id upper case", "id", "3B241101-E2BB-4255-8CAF-4136C566A962", false, nullptr},
        EntryCase{"id nil", "id", "00000000-0000-0000-0000-000000000000", false, nullptr},
        EntryCase{"id max", "id", "ffffffff-ffff-ffff-ffff-ffffffffffff", false, nullptr},
        EntryCase{"id version 0", "id", "3b241101-e2bb-0255-8caf-4136c566a962", false, "UUID"},
        EntryCase{"id version 9", "id", "3b241101-e2bb-9255-8caf-4136c566a962", false, "UUID"},
        EntryCase{"id variant c", "id", "3b241101-e2bb-4255-caf0-4136c566a962", false, "UUID"},
        EntryCase{"id without dashes", "id", "3b241101e2bb42558caf4136c566a962", false, "UUID"},
        EntryCase{"tags 50", "tags", json(std::vector<std::string>(50, "t")), false, nullptr},
        EntryCase{"tags 51", "tags", json(std::vector<std::string>(51, "t")), false, "50"},
        EntryCase{"tag of 80", "tags", json::array({std::string(80, 't')}), false, nullptr},
        EntryCase{"tag of 81", "tags", json::array({std::string(81, 't')}), false,
                  "entries[0].tags[0]"},
        EntryCase{"empty tag", "tags", json::array({""}), false, "entries[0].tags[0]"},
        EntryCase{"equal tags", "tags", json::array({"a", "a"}), false, nullptr},
        EntryCase{"tag not text", "tags", json::array({1}), false, "entries[0].tags[0]"},
        EntryCase{"favorite as 1", "favorite", 1, false, "entries[0].favorite"},
        EntryCase{"order 1.5", "order", 1.5, false, "entries[0].order"},
        EntryCase{"used negative", "used", -1, false, "entries[0].used"},
        EntryCase{"lastUsed fractional", "lastUsed", 1.5, false, nullptr},
        EntryCase{"lastUsed negative", "lastUsed", -0.5, false, "entries[0].lastUsed"},
        EntryCase{"unknown field", "color", "red", false, "entries[0].color"},
        EntryCase{"alias null", "alias", nullptr, false, "entries[0].alias"}),
    [](const auto& testInfo) {
      std::string n = testInfo.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(Document, EmptyVaultSerialisesCompactlyInMemberOrder) {
  const std::string text = serializeVault(emptyVault());
  EXPECT_EQ(text, R"({"version":1,"entries":[],"prefs":{"theme":"light","hide":false,)"
                  R"("compact":false,"showNext":false,"sort":"issuer","autoLock":300}})");
  EXPECT_EQ(text.size(), 129u);
  EXPECT_EQ(parseVault(text), emptyVault());
}

TEST(Document, AbsentOptionalFieldsTakeDefaults) {
  json entry = validEntry();  // no note, tags, favorite, deleted, order, used, lastUsed
  json doc = documentWith(entry);
  doc["prefs"].erase("showNext");
  const VaultDocument v = parseVault(doc.dump());
  ASSERT_EQ(v.entries.size(), 1u);
  const Entry& e = v.entries[0];
  EXPECT_EQ(e.note, "");
  EXPECT_TRUE(e.tags.empty());
  EXPECT_FALSE(e.favorite);
  EXPECT_FALSE(e.deleted);
  EXPECT_EQ(e.order, 0);
  EXPECT_EQ(e.used, 0);
  EXPECT_EQ(e.lastUsed, 0);
  EXPECT_FALSE(e.alias.has_value());
  EXPECT_FALSE(v.prefs.showNext);
}

TEST(Document, PrefsBoundsAndRequiredFields) {
  struct Case {
    const char* field;
    json value;
    bool erase;
    bool accepted;
  };
  const Case cases[] = {
      {"hide", nullptr, true, false},     {"theme", nullptr, true, false},
      {"theme", "dark", false, true},     {"theme", "Dark", false, false},
      {"sort", "custom", false, true},    {"sort", "name", false, false},
      {"autoLock", 5, false, true},       {"autoLock", 4, false, false},
      {"autoLock", 1800, false, true},    {"autoLock", 1801, false, false},
      {"autoLock", 300.0, false, true},   {"extra", true, false, false},
      {"compact", "false", false, false},
  };
  for (const auto& c : cases) {
    json doc = documentWith(validEntry());
    if (c.erase) {
      doc["prefs"].erase(c.field);
    } else {
      doc["prefs"][c.field] = c.value;
    }
    const std::string why = refusal(doc);
    EXPECT_EQ(why.empty(), c.accepted) << c.field << " " << c.value << ": " << why;
    if (!c.accepted) {
      EXPECT_NE(why.find(std::string("prefs.") + c.field), std::string::npos) << why;
    }
  }
}

TEST(Document, DocumentLevelChecks) {
  json doc = documentWith(validEntry());
  doc["version"] = 2;
  EXPECT_NE(refusal(doc).find("version"), std::string::npos);
  doc["version"] = 1.0;
  EXPECT_EQ(refusal(doc), "");
  doc["extra"] = 1;
  EXPECT_NE(refusal(doc).find("extra"), std::string::npos);
  EXPECT_NE(refusal(json::array()), "");
  EXPECT_NE(refusal(json{{"version", 1}, {"entries", json::array()}}).find("prefs is required"),
            std::string::npos);
}

TEST(Document, NumbersAsAScriptReadsThem) {
  // The same number written three ways, and text that only looks like one.
  EXPECT_EQ(parseVault(std::string_view(R"({"version":1.0,"entries":[],"prefs":{"theme":"light",)"
                                        R"("hide":false,"compact":false,"sort":"issuer",)"
                                        R"("autoLock":3e2}})"))
                .prefs.autoLock,
            300);
  EXPECT_THROW((void)parseVault(std::string_view(
                   R"({"version":"1","entries":[],"prefs":{"theme":"light","hide":false,)"
                   R"("compact":false,"sort":"issuer","autoLock":300}})")),
               ValidationError);
  EXPECT_THROW((void)parseVault(std::string_view("{not json")), ValidationError);
  EXPECT_THROW((void)parseVault(std::string_view("")), ValidationError);
}

TEST(Document, WholeNumberLastUsedIsWrittenWithoutFraction) {
  VaultDocument v = emptyVault();
  Entry e = readEntry(validEntry());
  e.lastUsed = 1714564800123.0;
  v.entries.push_back(e);
  const std::string text = serializeVault(v);
  EXPECT_NE(text.find(R"("lastUsed":1714564800123})"), std::string::npos) << text;
  EXPECT_EQ(parseVault(text), v);
}

TEST(Document, EntrySerialisesInMemberOrderWithAliasOnlyWhenPresent) {
  Entry e = readEntry(validEntry());
  std::vector<std::string> keys;
  auto j = toJson(e);
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "issuer", "account", "secret", "type", "algorithm",
                                      "digits", "period", "counter", "created", "note", "tags",
                                      "favorite", "deleted", "order", "used", "lastUsed"}));
  e.alias = "Work";
  j = toJson(e);
  EXPECT_EQ(std::next(j.begin(), 3).key(), "alias");
}

TEST(Document, EveryFailedCheckIsListed) {
  json entry = validEntry();
  entry["digits"] = 3;
  entry["type"] = "TOTP";
  entry["bogus"] = true;
  json doc = documentWith(entry);
  doc["prefs"]["autoLock"] = 1;
  try {
    (void)parseVault(doc.dump());
    FAIL() << "accepted";
  } catch (const ValidationError& e) {
    std::set<std::string> paths;
    for (const auto& issue : e.issues()) paths.insert(issue.path);
    EXPECT_EQ(paths, (std::set<std::string>{"entries[0].digits", "entries[0].type",
                                            "entries[0].bogus", "prefs.autoLock"}));
    EXPECT_NE(std::string(e.what()).find("prefs.autoLock must be a whole number from 5 to 1800"),
              std::string::npos)
        << e.what();
  }
}

TEST(Document, SteamRecordRule) {
  for (auto [algorithm, period, ok] :
       {std::tuple{"SHA1", 30, true}, {"SHA256", 30, false}, {"SHA1", 60, false}}) {
    json entry = validEntry();
    entry["type"] = "steam";
    entry["algorithm"] = algorithm;
    entry["period"] = period;
    const std::string why = refusal(documentWith(entry));
    if (ok) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_EQ(why, "entries[0]: Steam requires SHA1 and a 30-second period");
    }
  }
}

TEST(Document, DuplicateIdsAreRefusedAloneButDuplicateSecretsPass) {
  json a = validEntry();
  json b = validEntry();
  b["issuer"] = "Other";
  json doc = documentWith(a);
  doc["entries"].push_back(b);
  EXPECT_EQ(refusal(doc), "Duplicate account IDs");
  doc["entries"][1]["id"] = "9c5b94b1-35ad-49bb-b118-8e8fc24abf80";
  EXPECT_EQ(refusal(doc), "");
}

TEST(Document, EntryCountBound) {
  VaultDocument v = emptyVault();
  const Entry base = readEntry(validEntry());
  for (int i = 0; i < 10000; ++i) {
    Entry e = base;
    e.id = newUuid();
    v.entries.push_back(std::move(e));
  }
  json doc = json::parse(serializeVault(v));
  EXPECT_EQ(refusal(doc), "");
  json extra = validEntry();
  extra["id"] = newUuid();
  doc["entries"].push_back(extra);
  EXPECT_NE(refusal(doc).find("10000"), std::string::npos);
}

TEST(Document, OversizeListIsRefusedAtTheBoundNotCheckedEntryByEntry) {
  // A 5 MB document of empty entries: each would fail a dozen checks.
  std::string text = R"({"version":1,"entries":[)";
  constexpr std::size_t kEmpties = 1700000;
  text.reserve(text.size() + kEmpties * 3 + 200);
  for (std::size_t i = 0; i < kEmpties; ++i) text += i == 0 ? "{}" : ",{}";
  text +=
      R"(],"prefs":{"theme":"light","hide":false,"compact":false,"sort":"issuer","autoLock":300}})";
  try {
    (void)parseVault(text);
    FAIL() << "accepted";
  } catch (const ValidationError& e) {
    EXPECT_STREQ(e.what(), "entries must have at most 10000 accounts");
    EXPECT_EQ(e.issues().size(), 1u);
  }
}

TEST(Document, ManyProblemsAreCountedButOnlyTheFirstKept) {
  json doc = documentWith(validEntry());
  doc["entries"] = json::array();
  for (int i = 0; i < 10000; ++i) doc["entries"].push_back(json::object());
  try {
    (void)parseVault(doc.dump());
    FAIL() << "accepted";
  } catch (const ValidationError& e) {
    const std::string why = e.what();
    EXPECT_EQ(why.rfind("entries[0].id is required\n", 0), 0u) << why.substr(0, 200);
    // Ten required members of ten thousand entries: twenty lines shown, the rest counted.
    EXPECT_NE(why.find("\n\u2026 and 99980 more problems"), std::string::npos)
        << why.substr(why.size() - 80);
    EXPECT_LE(e.issues().size(), 100u);
  }
}

TEST(Document, InvalidUtf8IsRefusedNotCrashed) {
  const std::string text = documentWith(validEntry()).dump();
  const std::size_t at = text.find("\"Example\"");
  ASSERT_NE(at, std::string::npos);
  for (const std::string& bytes :
       {std::string("\xC3\x28", 2), std::string("\xED\xA0\x80", 3)}) {  // an encoded surrogate
    // In the text (the envelope repairs a decrypted text before it is read)...
    std::string broken = text;
    broken.replace(at + 1, 7, bytes);
    EXPECT_EQ(test::messageOf([&] { (void)parseVault(broken); }), "The vault is not valid JSON");
    // ...and in a document built in memory.
    VaultDocument built = parseVault(text);
    built.entries[0].issuer = bytes;
    EXPECT_EQ(test::messageOf([&] { validateVault(built); }),
              "entries[0].issuer must be valid Unicode text");
  }
}

TEST(MakeEntry, FillsDefaultsAndAFreshId) {
  PartialEntry p;
  p.secret = "jbsw y3dp ehpk 3pxp jb==";  // lower case, spaced, padded, 18 characters
  p.issuer = "Example";
  const auto now = std::chrono::sys_days{std::chrono::year{2024} / 2 / 29} +
                   std::chrono::hours{13} + std::chrono::milliseconds{5042};
  const Entry e = makeEntry(p, now);
  EXPECT_EQ(e.secret, "JBSWY3DPEHPK3PXPJA");
  EXPECT_EQ(e.issuer, "Example");
  EXPECT_EQ(e.account, "");
  EXPECT_EQ(e.type, EntryType::Totp);
  EXPECT_EQ(e.algorithm, EntryAlgorithm::Sha1);
  EXPECT_EQ(e.digits, 6);
  EXPECT_EQ(e.period, 30);
  EXPECT_EQ(e.counter, 0);
  EXPECT_EQ(e.created, "2024-02-29T13:00:05.042Z");
  EXPECT_EQ(e.order, 0);
  EXPECT_FALSE(e.alias.has_value());
  EXPECT_TRUE(isUuid(e.id));
  EXPECT_EQ(e.id[14], '4');
  EXPECT_NE(std::string("89ab").find(e.id[19]), std::string::npos);
  EXPECT_EQ(e.id, [&] {
    std::string lower = e.id;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }());
  EXPECT_NE(makeEntry(p).id, e.id);
}

TEST(MakeEntry, KeepsGivenIdAndCreated) {
  PartialEntry p;
  p.secret = kSecret;
  p.id = kId;
  p.created = "2020-01-01T00:00:00Z";
  p.type = EntryType::Hotp;
  p.counter = 7;
  p.alias = "Mine";
  const Entry e = makeEntry(p);
  EXPECT_EQ(e.id, kId);
  EXPECT_EQ(e.created, "2020-01-01T00:00:00Z");
  EXPECT_EQ(e.counter, 7);
  EXPECT_EQ(e.alias, "Mine");
}

TEST(MakeEntry, SecretMessageComesFirst) {
  struct Case {
    std::optional<std::string> secret;
    const char* message;
  };
  const Case cases[] = {
      {std::nullopt, "This link has no secret."},
      {" = ", "This link has no secret."},
      {"JBSWY3DPEHPK3PX1",
       "The secret uses characters base32 doesn\u2019t have (only A\u2013Z "
       "and 2\u20137)."},
      {"JBSWY3DPEHPK3PX", "The secret is too short (under 80 bits)."},
  };
  for (const auto& c : cases) {
    PartialEntry p;
    p.secret = c.secret;
    p.digits = 99;  // also wrong, but reported only once the secret is well-formed
    try {
      (void)makeEntry(p);
      FAIL() << "accepted";
    } catch (const ValidationError& e) {
      FAIL() << "validation before the secret check: " << e.what();
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(MakeEntry, ValidatesTheResult) {
  PartialEntry p;
  p.secret = kSecret;
  p.digits = 6.5;
  p.type = EntryType::Steam;
  p.period = 60;
  try {
    (void)makeEntry(p);
    FAIL() << "accepted";
  } catch (const ValidationError& e) {
    EXPECT_NE(std::string(e.what()).find("digits must be a whole number from 5 to 10"),
              std::string::npos)
        << e.what();
    ASSERT_FALSE(e.issues().empty());
  }
  p.digits = 5;
  try {
    (void)makeEntry(p);
    FAIL() << "accepted";
  } catch (const ValidationError& e) {
    EXPECT_STREQ(e.what(), "Steam requires SHA1 and a 30-second period");
  }
}

// Numbers an entry cannot hold are refused in the document reader's words, each in its
// field's place among the other failed checks, and the field-rule table's starting values
// fill what is not given.
TEST(MakeEntry, RefusesNumbersAsTheReaderDoes) {
  struct Case {
    void (*set)(PartialEntry&);
    std::string refusal;
  };
  const Case cases[] = {
      {[](PartialEntry& p) { p.digits = 6.5; }, "digits must be a whole number from 5 to 10"},
      {[](PartialEntry& p) { p.period = 1e300; }, "period must be a whole number from 1 to 86400"},
      {[](PartialEntry& p) { p.counter = 9007199254740991.0; },
       "counter must be a whole number from 0 to 9007199254740990"},
      {[](PartialEntry& p) { p.order = -1; }, "order must be a whole number of 0 or more"},
      {[](PartialEntry& p) { p.used = std::nan(""); }, "used must be a whole number of 0 or more"},
      {[](PartialEntry& p) { p.lastUsed = -HUGE_VAL; }, "lastUsed must be a number of 0 or more"},
      {[](PartialEntry& p) {
         p.lastUsed = -1;
         p.issuer = std::string(2049, 'i');
         p.tags = std::vector<std::string>{""};
         p.digits = 11;
       },
       "issuer must be text of at most 2048 characters\ndigits must be a whole number from 5 to "
       "10\ntags[0] must be text of 1 to 80 characters\nlastUsed must be a number of 0 or more"},
  };
  for (const Case& c : cases) {
    PartialEntry p;
    p.secret = kSecret;
    c.set(p);
    EXPECT_EQ(test::messageOf([&] { (void)makeEntry(p); }), c.refusal);
  }
  PartialEntry p;
  p.secret = kSecret;
  p.lastUsed = -0.0;
  p.counter = 9007199254740990.0;
  const Entry e = makeEntry(p);
  EXPECT_FALSE(std::signbit(e.lastUsed));
  EXPECT_EQ(e.counter, 9007199254740990);
  Entry start = entryStart();
  EXPECT_EQ(start.type, EntryType::Totp);
  EXPECT_EQ(start.algorithm, EntryAlgorithm::Sha1);
  EXPECT_EQ(std::make_tuple(start.digits, start.period, start.counter), std::make_tuple(6, 30, 0));
}

TEST(NewSetups, SkipsWhatTheVaultOrAnEarlierOneHolds) {
  const Entry a = readEntry(validEntry());
  Entry trashed = a;
  trashed.id = newUuid();
  trashed.secret = "GEZDGNBVGY3TQOJQ";
  trashed.deleted = true;
  Entry fresh = a;
  fresh.secret = "MFRGGZDFMZTWQ2LK";
  Entry otherPeriod = a;
  otherPeriod.period = 60;
  Entry renamed = a;
  renamed.issuer = "Else";
  renamed.counter = 5;
  Entry inTrash = trashed;
  inTrash.deleted = false;
  const std::vector<Entry> existing = {a, trashed};
  const std::vector<Entry> given = {renamed, fresh, inTrash, otherPeriod, fresh, otherPeriod};
  EXPECT_EQ(newSetups(given, existing),
            (std::vector<bool>{false, true, false, true, false, false}));
  EXPECT_EQ(newSetups(given, {}), (std::vector<bool>{true, true, true, true, false, false}));
  EXPECT_TRUE(newSetups({}, existing).empty());
}

TEST(SameSecret, ComparesTheSetupOnly) {
  const Entry a = readEntry(validEntry());
  Entry b = a;
  b.id = newUuid();
  b.issuer = "Else";
  b.account = "bob";
  b.counter = 9;
  b.deleted = true;
  b.alias = "x";
  EXPECT_TRUE(sameSecret(a, b));
  b.period = 60;
  EXPECT_FALSE(sameSecret(a, b));
  b = a;
  b.digits = 8;
  EXPECT_FALSE(sameSecret(a, b));
  b = a;
  b.algorithm = EntryAlgorithm::Sha256;
  EXPECT_FALSE(sameSecret(a, b));

  PartialEntry p, q;
  p.secret = q.secret = kSecret;
  p.issuer = "x";
  EXPECT_TRUE(sameSecret(p, q));
  q.period = 30;
  EXPECT_FALSE(sameSecret(p, q));
}

TEST(Uuid, FreshIdsAreVersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = newUuid();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(isUuid(id)) << id;
    ASSERT_EQ(id[14], '4');
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_FALSE(isUuid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"));  // max only as written
  EXPECT_FALSE(isUuid("3b241101-e2bb-4255-8caf-4136c566a96g"));
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// A document built in memory is judged exactly as its JSON form is.
TEST(Document, InMemoryChecksMatchTheJsonReader) {
  const Entry good = readEntry(validEntry());
  std::vector<std::function<void(VaultDocument&)>> breakages = {
      [](VaultDocument&) {},
      [](VaultDocument& d) { d.entries[0].digits = 4; },
      [](VaultDocument& d) { d.entries[0].period = 0; },
      [](VaultDocument& d) { d.entries[0].counter = 9007199254740991LL; },
      [](VaultDocument& d) { d.entries[0].used = 9007199254740992LL; },
      [](VaultDocument& d) { d.entries[0].order = -1; },
      [](VaultDocument& d) { d.entries[0].lastUsed = -1; },
      [](VaultDocument& d) { d.entries[0].id = "nope"; },
      [](VaultDocument& d) { d.entries[0].created = "2023-02-29T00:00:00Z"; },
      [](VaultDocument& d) { d.entries[0].secret = "JBSWY3DPEHPK3PXP="; },
      [](VaultDocument& d) { d.entries[0].issuer = std::string(2049, 'i'); },
      [](VaultDocument& d) { d.entries[0].alias = std::string(101, 'a'); },
      [](VaultDocument& d) { d.entries[0].tags = std::vector<std::string>(51, "t"); },
      [](VaultDocument& d) {
        d.entries[0].tags = {"", std::string(81, 't')};
      },
      [](VaultDocument& d) {
        d.entries[0].type = EntryType::Steam;
        d.entries[0].algorithm = EntryAlgorithm::Sha512;
      },
      [](VaultDocument& d) {
        d.entries[0].type = EntryType::Steam;
        d.entries[0].period = 0;
      },
      [](VaultDocument& d) { d.prefs.autoLock = 1801; },
      [](VaultDocument& d) { d.entries.push_back(d.entries[0]); },
      [](VaultDocument& d) {
        d.entries[0].digits = 11;
        d.entries[0].note = std::string(10001, 'n');
        d.prefs.autoLock = 0;
      },
  };
  const auto messages = [](const auto& check) {
    try {
      check();
    } catch (const ValidationError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  for (std::size_t i = 0; i < breakages.size(); ++i) {
    VaultDocument d = emptyVault();
    d.entries.push_back(good);
    breakages[i](d);
    const std::string fromJson = messages([&] { (void)parseVault(toJson(d).dump()); });
    const std::string inMemory = messages([&] { validateVault(d); });
    EXPECT_EQ(inMemory, fromJson) << "case " << i;
    EXPECT_EQ(i == 0, fromJson == "accepted") << "case " << i << ": " << fromJson;
  }
}

TEST(Document, DirectSerialisationMatchesTheJsonTree) {
  VaultDocument d = emptyVault();
  d.prefs.theme = Theme::Dark;
  d.prefs.sort = SortOrder::Custom;
  Entry e = readEntry(validEntry());
  e.issuer = "Quote \" backslash \\ tab \t newline \n bell \x07 del \x7f";
  e.account = "\xC3\xA9\xF0\x9F\x94\x91 \xE2\x80\xA8";
  e.alias = "/slash/";
  e.tags = {"a", "b c"};
  e.lastUsed = 1714564800123.25;
  e.counter = 9007199254740990;
  d.entries.push_back(e);
  e.id = newUuid();
  e.alias.reset();
  e.lastUsed = 5e-324;
  d.entries.push_back(e);
  e.id = newUuid();
  e.lastUsed = 1e300;
  d.entries.push_back(e);
  const std::string text = serializeVault(d);
  EXPECT_EQ(text, toJson(d).dump());
  EXPECT_EQ(parseVault(text), d);

  // The page's view: the same members but no secret, appended to what the buffer holds.
  std::string view = "[";
  serializeView(d, view);
  ASSERT_EQ(view.front(), '[');
  json expected = {
      {"version", d.version}, {"entries", json::array()}, {"prefs", json(toJson(d.prefs))}};
  for (const Entry& entry : d.entries) expected["entries"].push_back(entryView(entry));
  EXPECT_EQ(json::parse(view.substr(1)), expected);
  EXPECT_EQ(view.find(e.secret), std::string::npos);
}

}  // namespace
}  // namespace qiro
