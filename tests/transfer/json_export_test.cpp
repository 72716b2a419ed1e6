#include "transfer/json_export.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/user_error.h"
#include "tests/support/user_error_message.h"
#include "transfer_support.h"
#include "vault/field_rules.h"

namespace qiro {
namespace {

using nlohmann::json;
using test::CanonicalAccount;
using test::Carries;

// The export as text, which must be JSON.
std::vector<Entry> readText(std::string_view text) {
  auto entries = readJsonExport(text);
  if (!entries) throw std::logic_error("not JSON");
  return std::move(*entries);
}
std::vector<Entry> read(const json& document) { return readText(document.dump()); }

std::string jsonError(const json& document) {
  return test::messageOf([&] { (void)read(document); });
}

Entry readOne(const json& document) {
  const auto entries = read(document);
  EXPECT_EQ(entries.size(), 1U);
  return entries.front();
}

const char* kSecret = "JBSWY3DPEHPK3PXP";

struct FixtureCase {
  const char* file;
  Carries carries;
};

class JsonFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(JsonFixture, ReadsTheCanonicalAccounts) {
  test::expectCanonical(readText(test::readFixture(GetParam().file)), GetParam().carries);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, JsonFixture,
    ::testing::Values(
        FixtureCase{"aegis_plain.json", {}}, FixtureCase{"bitwarden_plain.json", {}},
        FixtureCase{"2fas_plain.2fas", {.favorite = false, .note = false}},
        FixtureCase{"lastpass_plain.json",
                    {.account = [](const CanonicalAccount& a) { return a.type == EntryType::Totp; },
                     .note = false}},
        FixtureCase{
            "raivo_plain.json",
            {.account = [](const CanonicalAccount& a) { return a.type != EntryType::Steam; },
             .favorite = false,
             .note = false}},
        FixtureCase{"stratum_plain.authpro", {.favorite = false, .note = false}},
        FixtureCase{
            "freeotpplus_plain.json",
            {.account = [](const CanonicalAccount& a) { return a.type != EntryType::Steam; },
             .favorite = false,
             .note = false}}),
    [](const auto& p) {
      std::string name = p.param.file;
      return name.substr(0, name.find('_'));
    });

// Stratum's numbered types and algorithms, and FreeOTP's key as signed bytes.
TEST(ReadJsonExport, ReadsStratumAndFreeOtpRecords) {
  const json base = {{"Type", 2}, {"Issuer", "S"}, {"Secret", kSecret}, {"Algorithm", 1}};
  const auto stratum = [&](const json& change) {
    json record = base;
    record.update(change);
    return jsonError({{"Authenticators", {record}}});
  };
  EXPECT_EQ(read({{"Authenticators", {base}}})[0].algorithm, EntryAlgorithm::Sha256);
  EXPECT_EQ(stratum({{"Type", 3}}), "Unsupported token type: mobile-otp");
  EXPECT_EQ(stratum({{"Type", 5}}), "Unsupported token type: yandex");
  EXPECT_EQ(stratum({{"Type", 9}}), "Unsupported token type: 9");
  EXPECT_EQ(stratum({{"Type", 1e300}}), "Unsupported token type: 1e+300");
  EXPECT_EQ(stratum({{"Type", 2.5}}), "Unsupported token type: 2.5");
  EXPECT_EQ(stratum({{"Algorithm", 3}}), "Imported account 1: Algorithm must be 0, 1 or 2");
  EXPECT_EQ(stratum({{"Secret", nullptr}}), "An imported entry has no secret");
  EXPECT_EQ(stratum({{"Issuer", 5}}), "Imported account 1: Issuer must be text");

  const json token = {
      {"type", "HOTP"}, {"counter", 3}, {"secret", {72, 101, 108, 108, 111, -1, -128, 0, 33, 127}}};
  const auto freeotp = [&](const json& change) {
    json record = token;
    record.update(change);
    return jsonError({{"tokens", {record}}});
  };
  const auto entries = read({{"tokenOrder", json::array()}, {"tokens", {token}}});
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].secret, "JBSWY3DP76AAAIL7");
  EXPECT_EQ(entries[0].counter, 3);
  EXPECT_EQ(freeotp({{"secret", {1, 256}}}), "Imported account 1: secret must be a list of bytes");
  EXPECT_EQ(freeotp({{"secret", "JBSWY3DP"}}),
            "Imported account 1: secret must be a list of bytes");
  EXPECT_EQ(freeotp({{"secret", json::array()}}), "An imported entry has no secret");
  EXPECT_EQ(freeotp({{"type", "yandex"}}), "Unsupported token type: yandex");
}

TEST(ReadJsonExport, RefusesEncryptedExports) {
  const json cases[] = {
      {{"encrypted", true}, {"items", json::array()}},
      {{"servicesEncrypted", "abc"}, {"services", json::array()}},
      {{"encryptedData", "abc"}},
  };
  for (const auto& document : cases) {
    EXPECT_EQ(jsonError(document),
              "Decrypt this provider export in its original app before importing")
        << document.dump();
  }
  // Those it can open ask for the password.
  const json aegis[] = {
      {{"header", {{"slots", {{{"type", 1}}}}}}, {"db", {{"entries", json::array()}}}},
      {{"db", "base64ciphertext"}},
  };
  for (const auto& document : aegis) {
    EXPECT_EQ(jsonError(document),
              "Aegis export, encrypted. Enter the password it was exported with.")
        << document.dump();
  }
  // Markers that are not set do not count.
  const json plain = {{"encrypted", "yes"},
                      {"servicesEncrypted", ""},
                      {"encryptedData", 0},
                      {"header", {{"slots", json::array()}}},
                      {"accounts", {{{"secret", kSecret}}}}};
  EXPECT_EQ(read(plain).size(), 1U);
}

// The records are read one at a time after a first pass over the whole text; what that pass
// finds must be what a tree of the whole document would show: the last of a repeated member,
// markers after the records, lists before and inside them.
TEST(ReadJsonExport, ReadsTheDocumentAsAWhole) {
  const std::string a = R"({"secret":"JBSWY3DPEHPK3PXP","issuer":"A"})";
  const std::string b = R"({"login":{"totp":"JBSWY3DPEHPK3PXP"},"name":"B"})";
  const std::string aegis = R"({"issuer":"C","info":{"secret":"JBSWY3DPEHPK3PXP"}})";
  const std::string decrypt = "Decrypt this provider export in its original app before importing";
  const std::string aegisPrompt =
      "Aegis export, encrypted. Enter the password it was exported with.";
  struct Case {
    std::string text;
    std::string result;  // the issuers read, joined by commas, or the message
  };
  const Case cases[] = {
      {R"({"accounts":[{"issuer":"x"}],"encrypted":true})", decrypt},
      {R"({"accounts":[)" + a + R"(],"header":{"slots":[]},"header":{"slots":[{}]}})", aegisPrompt},
      {R"({"header":{"slots":[[]]},"accounts":[)" + a + "]}", aegisPrompt},
      {R"({"header":{"slots":[{}]},"header":{},"accounts":[)" + a + "]}", "A"},
      {R"({"header":{"slots":[{}],"slots":[]},"accounts":[)" + a + "]}", "A"},
      {R"({"header":{"params":{"x":[1]},"slots":[]},"accounts":[)" + a + "]}", "A"},
      {R"({"items":5,"items":[)" + b + "]}", "B"},
      {R"({"items":[)" + b + R"(],"items":5,"accounts":[)" + a + "]}", "A"},
      {R"({"db":{"entries":[)" + aegis + R"(]},"db":"x"})", aegisPrompt},
      // Another list after the database does not take the place of its entries.
      {R"({"version":1,"db":{"version":3,"entries":[)" + aegis +
           R"(],"groups":[]},"icons":[{"x":1}]})",
       "C"},
      {R"({"db":{"entries":[)" + aegis + R"(]},"other":[[],[]],"more":{"list":[1]}})", "C"},
      {R"({"db":"","db":{"entries":[)" + aegis + "]}}", "C"},
      {R"({"db":{"entries":[)" + aegis + R"(],"entries":1}})", "Unrecognized export format"},
      {R"({"db":{"x":{"entries":[)" + aegis + "]}}}", "Unrecognized export format"},
      {R"({"x":{"entries":[1]},"accounts":[)" + a + "]}", "A"},
      {R"({"db":{"entries":[)" + aegis + R"(]},"items":[]})",
       "No supported authenticator accounts found"},
      {R"({"services":[{"secret":"JBSWY3DPEHPK3PXP","otp":{"issuer":"E"}}],"accounts":[)" + a +
           "]}",
       "E"},
      {R"({"other":[[1],[2]],"tags":[],"accounts":[{"secret":"JBSWY3DPEHPK3PXP","issuer":"D",)"
       R"("tags":["t"],"header":{"slots":[1]}},)" +
           a + "]}",
       "D,A"},
      // A refusal of a record in a list that turns out not to hold the records, or in an
      // export found encrypted further on, is not the export's.
      {R"({"accounts":[{"issuer":"x"}],"items":[{"name":"B","login":{"totp":"JBSWY3DPEHPK3PXP"}}]})",
       "B"},
      {R"({"accounts":[{"issuer":"x"}],"encrypted":true})",
       "Decrypt this provider export in its original app before importing"},
      // A text that is not JSON is never read as records, whatever its first record holds.
      {R"([{"issuer":"x"}] x)", "not JSON"},
      {R"([{"issuer":"x"},)" + std::string(70, '['),
       "Import is nested too deeply (more than 64 levels)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string result;
    const std::string why = test::messageOf([&] {
      const auto entries = readJsonExport(c.text);
      if (!entries) {
        result = "not JSON";
        return;
      }
      for (const Entry& e : *entries) result += (result.empty() ? "" : ",") + e.issuer;
    });
    EXPECT_EQ(why.empty() ? result : why, c.result);
  }
}

TEST(ReadJsonExport, RecognisesKindsByShape) {
  const json record = {{"secret", kSecret}, {"issuer", "I"}};
  EXPECT_EQ(readOne(json::array({record})).issuer, "I");
  EXPECT_EQ(readOne({{"accounts", {record}}}).issuer, "I");
  EXPECT_EQ(readOne({{"services", {{{"secret", kSecret}, {"otp", {{"issuer", "O"}}}}}}}).issuer,
            "O");
  EXPECT_EQ(
      readOne({{"db", {{"entries", {{{"issuer", "A"}, {"info", {{"secret", kSecret}}}}}}}}}).issuer,
      "A");
  // `items` is looked at before `accounts`.
  EXPECT_EQ(jsonError({{"items", json::array()}, {"accounts", {record}}}),
            "No supported authenticator accounts found");
  for (const json& other : {json(5), json("text"), json(true), json(nullptr), json::object(),
                            json({{"items", "x"}}), json({{"db", {{"entries", 1}}}})}) {
    EXPECT_EQ(jsonError(other), "Unrecognized export format") << other.dump();
  }
  EXPECT_EQ(jsonError(json::array()), "No supported authenticator accounts found");
}

TEST(ReadJsonExport, MapsRecordFields) {
  struct Case {
    const char* what;
    json record;  // one element of a list export
    std::function<void(const Entry&)> check;
  };
  const Case cases[] = {
      {"otpauth wins and nothing else is read",
       {{"otpauth", "otpauth://hotp/L:a?secret=JBSWY3DPEHPK3PXP&counter=3"},
        {"issuer", "ignored"},
        {"isFavorite", true},
        {"secret", "bad!"}},
       [](const Entry& e) {
         EXPECT_EQ(e.issuer, "L");
         EXPECT_EQ(e.type, EntryType::Hotp);
         EXPECT_EQ(e.counter, 3);
         EXPECT_FALSE(e.favorite);
       }},
      {"uri when otpauth is not set",
       {{"otpauth", ""}, {"uri", "steam://JBSWY3DPEHPK3PXP"}},
       [](const Entry& e) { EXPECT_EQ(e.type, EntryType::Steam); }},
      {"issuer order",
       {{"secret", kSecret},
        {"name", "N"},
        {"issuer", "I"},
        {"issuerName", "IN"},
        {"originalIssuerName", ""}},
       [](const Entry& e) { EXPECT_EQ(e.issuer, "IN"); }},
      {"name as the last issuer",
       {{"secret", kSecret}, {"name", "N"}, {"issuer", nullptr}},
       [](const Entry& e) { EXPECT_EQ(e.issuer, "N"); }},
      {"account order",
       {{"secret", kSecret},
        {"label", "L"},
        {"account", "A"},
        {"accountName", false},
        {"userName", "U"}},
       [](const Entry& e) { EXPECT_EQ(e.account, "U"); }},
      {"label last",
       {{"secret", kSecret}, {"label", "L"}},
       [](const Entry& e) { EXPECT_EQ(e.account, "L"); }},
      {"digits 0 reads as 6, text numbers",
       {{"secret", kSecret}, {"digits", 0}, {"period", "0x3c"}, {"counter", " 4 "}},
       [](const Entry& e) {
         EXPECT_EQ(e.digits, 6);
         EXPECT_EQ(e.period, 60);
         EXPECT_EQ(e.counter, 4);
       }},
      {"digits as text",
       {{"secret", kSecret}, {"digits", "8"}},
       [](const Entry& e) { EXPECT_EQ(e.digits, 8); }},
      {"timeStep as period",
       {{"secret", kSecret}, {"timeStep", 45}},
       [](const Entry& e) { EXPECT_EQ(e.period, 45); }},
      {"algorithm upper-cased without hyphens",
       {{"secret", kSecret}, {"algorithm", "sha-2-56"}, {"algo", ""}},
       [](const Entry& e) { EXPECT_EQ(e.algorithm, EntryAlgorithm::Sha256); }},
      {"type lower-cased, tokenType second",
       {{"secret", kSecret}, {"tokenType", "HOTP"}, {"kind", "steam"}},
       [](const Entry& e) { EXPECT_EQ(e.type, EntryType::Hotp); }},
      {"favorite, note and tags",
       {{"secret", "jbsw y3dp ehpk 3pxp"},
        {"isFavorite", 1},
        {"note", "n"},
        {"tags", {"work", "work"}}},
       [](const Entry& e) {
         EXPECT_EQ(e.secret, kSecret);
         EXPECT_TRUE(e.favorite);
         EXPECT_EQ(e.note, "n");
         EXPECT_EQ(e.tags, (std::vector<std::string>{"work", "work"}));
       }},
      {"tags that are no list are ignored",
       {{"secret", kSecret}, {"tags", "work"}, {"favorite", true}},
       [](const Entry& e) {
         EXPECT_TRUE(e.tags.empty());
         EXPECT_FALSE(e.favorite);  // `favorite` is Aegis's name, not a list record's
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(readOne(json::array({c.record})));
  }
}

// Raivo keeps the type in `kind` and the period in `timer`; without reading them an HOTP
// account would import as TOTP and a 60-second one with 30 seconds.
TEST(ReadJsonExport, ReadsRaivoKindAndTimer) {
  const Entry e = readOne(
      json::array({{{"secret", kSecret}, {"kind", "HOTP"}, {"timer", "60"}, {"counter", "9"}}}));
  EXPECT_EQ(e.type, EntryType::Hotp);
  EXPECT_EQ(e.period, 60);
  EXPECT_EQ(e.counter, 9);
  // Only list records have them.
  const Entry lastPass =
      readOne({{"accounts", {{{"secret", kSecret}, {"kind", "HOTP"}, {"timer", 60}}}}});
  EXPECT_EQ(lastPass.type, EntryType::Totp);
  EXPECT_EQ(lastPass.period, 30);
}

// Aegis keeps the account name in `name` and the bookmark in `favorite`: read generically,
// every account would lose its name, or turn it into the issuer.
TEST(ReadJsonExport, ReadsAegisNameAsAccountAndItsFavorite) {
  const auto aegis = [](json entry) { return json{{"db", {{"entries", {entry}}}}}; };
  const Entry withIssuer = readOne(aegis({{"issuer", "Site"},
                                          {"name", "alice"},
                                          {"favorite", true},
                                          {"info", {{"secret", kSecret}}}}));
  EXPECT_EQ(withIssuer.issuer, "Site");
  EXPECT_EQ(withIssuer.account, "alice");
  EXPECT_TRUE(withIssuer.favorite);
  const Entry noIssuer = readOne(aegis({{"issuer", ""},
                                        {"name", "alice"},
                                        {"favorite", false},
                                        {"info", {{"secret", kSecret}, {"algo", "sha512"}}}}));
  EXPECT_EQ(noIssuer.issuer, "");
  EXPECT_EQ(noIssuer.account, "alice");
  EXPECT_FALSE(noIssuer.favorite);
  EXPECT_EQ(noIssuer.algorithm, EntryAlgorithm::Sha512);
}

TEST(ReadJsonExport, RefusesBadRecords) {
  struct Case {
    const char* document;
    std::string why;  // empty: the entry's own check, which names the field
  };
  const std::string noSecret = "An imported entry has no secret";
  const Case cases[] = {
      {R"([{"issuer": "x"}])", noSecret},
      {R"([{"secret": "", "issuer": "x"}])", noSecret},
      {R"({"services": [{"secret": "JBSWY3DPEHPK3PXP"}]})", noSecret},  // 2FAS without otp
      {R"({"db": {"entries": [{"info": {}}]}})", noSecret},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "type": "Yubi"}])", "Unsupported token type: yubi"},
      {R"({"services": [{"secret": "JBSWY3DPEHPK3PXP", "otp": {"tokenType": "PUSH"}}]})",
       "Unsupported token type: push"},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "algorithm": "md5"}])", ""},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "digits": "six"}])", ""},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "tags": [""]}])", ""},
      {R"([{"secret": "JBSWY3DPEHPK"}])", "The secret is too short (under 80 bits)."},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "type": "steam", "period": 60}])",
       "Steam requires SHA1 and a 30-second period"},
      // Values of the wrong JSON type name the field.
      {R"([5])", "Imported account 1 must be an object"},
      {R"([{"secret": 12345}])", "Imported account 1: secret must be text"},
      {R"([{"secret": "JBSWY3DPEHPK3PXP"}, {"secret": "JBSWY3DPEHPK3PXP", "issuer": ["a"]}])",
       "Imported account 2: issuer must be text"},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "type": 1}])", "Imported account 1: type must be text"},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "digits": true}])",
       "Imported account 1: digits must be a number"},
      {R"([{"secret": "JBSWY3DPEHPK3PXP", "note": {"a": 1}}])",
       "Imported account 1: note must be text"},
      {R"([{"otpauth": 7}])", "Imported account 1: otpauth must be text"},
      {R"({"services": [{"secret": "JBSWY3DPEHPK3PXP", "otp": "totp"}]})",
       "Imported account 1: otp must be an object"},
      {R"({"db": {"entries": [{"info": {"secret": "JBSWY3DPEHPK3PXP", "period": [30]}}]}})",
       "Imported account 1: info.period must be a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const std::string why = jsonError(json::parse(c.document));
    if (c.why.empty()) {
      EXPECT_NE(why, "");
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
}

// A member given twice counts with its last value, the code object's members with it; a
// value no entry holds is refused beside the entry's own refusals, in field order.
TEST(ReadJsonExport, ReadsEachRecordAsItsLastMembersSay) {
  const std::string algorithm = "algorithm " + entryRule("algorithm").broken;
  const std::string digits = "digits " + entryRule("digits").broken;
  const struct {
    const char* text;
    std::string result;  // issuer/secret of each entry, or the message
  } cases[] = {
      {R"({"db":{"entries":[{"info":{"secret":"AAAAAAAAAAAAAAAA","issuer":"X"},)"
       R"("issuer":"I","info":{"secret":"JBSWY3DPEHPK3PXP"}}]}})",
       "I/JBSWY3DPEHPK3PXP"},
      {R"({"db":{"entries":[{"info":{"secret":"JBSWY3DPEHPK3PXP"},"info":5}]}})",
       "Imported account 1: info must be an object"},
      {R"([{"secret":"AAAAAAAAAAAAAAAA","issuer":"a","secret":"JBSWY3DPEHPK3PXP","issuer":"b"}])",
       "b/JBSWY3DPEHPK3PXP"},
      {R"({"tokens":[{"issuerExt":"F","secret":[1,2,3],)"
       R"("secret":[72,101,108,108,111,33,-34,-83,-66,-17]}]})",
       "F/JBSWY3DPEHPK3PXP"},
      {R"({"tokens":[{"secret":[72,101,108,108,111,33,-34,-83,-66,-17],"secret":"x"}]})",
       "Imported account 1: secret must be a list of bytes"},
      {R"({"items":[{"name":"N","login":{"totp":"AAAA"},"login":{"totp":"JBSWY3DPEHPK3PXP"}}]})",
       "N/JBSWY3DPEHPK3PXP"},
      {R"({"items":[{"name":"N","login":{"totp":"JBSWY3DPEHPK3PXP"},"login":null}]})",
       "No supported authenticator accounts found"},
      {R"([{"secret":"JBSWY3DPEHPK3PXP","algorithm":"MD5","digits":4}])",
       algorithm + "\n" + digits},
      {R"([{"secret":"JBSWY3DPEHPK3PXP","algorithm":"MD5"}])", algorithm},
      // The Steam rule is not judged of an algorithm already refused.
      {R"([{"secret":"JBSWY3DPEHPK3PXP","type":"steam","algorithm":"SHA2","period":31}])",
       algorithm},
      {R"([{"secret":"JBSWY3DPEHPK3PXP","type":"steam","period":31}])",
       "Steam requires SHA1 and a 30-second period"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string result;
    const std::string why = test::messageOf([&] {
      for (const Entry& e : readText(c.text)) {
        result += (result.empty() ? "" : ",") + e.issuer + "/" + e.secret;
      }
    });
    EXPECT_EQ(why.empty() ? result : why, c.result);
  }
}

TEST(ReadJsonExport, ReadsBitwardenItems) {
  const auto items = [](json list) { return json{{"encrypted", false}, {"items", list}}; };
  // A bare secret: totp, SHA1, 6 digits, 30 seconds; names from the item.
  const Entry bare =
      readOne(items({{{"name", "Site"},
                      {"favorite", true},
                      {"notes", "n"},
                      {"login", {{"username", "me"}, {"totp", "jbsw y3dp ehpk 3pxp"}}}}}));
  EXPECT_EQ(bare.issuer, "Site");
  EXPECT_EQ(bare.account, "me");
  EXPECT_EQ(bare.secret, kSecret);
  EXPECT_TRUE(bare.favorite);
  EXPECT_EQ(bare.note, "n");
  EXPECT_EQ(bare.algorithm, EntryAlgorithm::Sha1);
  EXPECT_EQ(bare.digits, 6);
  // The link's names win; its issuer note is replaced by the item's notes (none here).
  const Entry link = readOne(
      items({{{"name", "Site"},
              {"login",
               {{"username", "me"},
                {"totp", "otpauth://totp/Label:you?secret=JBSWY3DPEHPK3PXP&issuer=Param"}}}}}));
  EXPECT_EQ(link.issuer, "Param");
  EXPECT_EQ(link.account, "you");
  EXPECT_EQ(link.note, "");
  // Items without a code are skipped without a message.
  EXPECT_EQ(jsonError(items({{{"type", 2}}, {{"login", nullptr}}, {{"login", {{"totp", ""}}}}})),
            "No supported authenticator accounts found");
  EXPECT_EQ(jsonError(items({{{"login", {{"totp", 5}}}}})),
            "Imported account 1: login.totp must be text");
  EXPECT_EQ(jsonError(items({{{"name", 5}, {"login", {{"totp", kSecret}}}}})),
            "Imported account 1: name must be text");
}

TEST(ReadJsonExport, ReadsTenThousandAccountsAndRefusesMore) {
  json records = json::array();
  for (int i = 0; i < 10000; ++i) records.push_back({{"secret", kSecret}});
  EXPECT_EQ(read(records).size(), 10000U);
  records.push_back({{"secret", kSecret}});
  EXPECT_EQ(jsonError(records), "Too many accounts");
  // Refused at the 10001st account: what follows is never read.
  records.push_back(5);
  EXPECT_EQ(jsonError(records), "Too many accounts");
  json items = json::array();
  for (int i = 0; i < 10001; ++i) items.push_back({{"login", {{"totp", kSecret}}}});
  items.push_back(5);
  EXPECT_EQ(jsonError({{"items", items}}), "Too many accounts");
}

// A record's tags past what an entry may hold are not all kept while the record is read;
// the outcome must be the one the whole list gives.
TEST(ReadJsonExport, JudgesLongTagListsWhole) {
  // `count` tags "a", with the given items in place of some.
  const auto tags = [](std::size_t count,
                       const std::vector<std::pair<std::size_t, std::string>>& items = {}) {
    std::vector<std::string> list(count, R"("a")");
    for (const auto& [at, item] : items) list[at] = item;
    std::string text = "[";
    for (const std::string& item : list) text += (text.size() > 1 ? "," : "") + item;
    return text + "]";
  };
  const auto record = [](const std::string& members) {
    return R"([{"secret":"JBSWY3DPEHPK3PXP",)" + members + "}]";
  };
  const std::string tooMany = "tags must have at most 50 tags";
  const auto badTag = [](std::size_t at) {
    return "\ntags[" + std::to_string(at) + "] must be text of 1 to 80 characters";
  };
  const std::string longest = '"' + std::string(80, 'x') + '"';
  const std::string tooLong = '"' + std::string(81, 'x') + '"';
  std::string wide;  // 41 characters outside the basic plane: 82 UTF-16 units
  for (int i = 0; i < 41; ++i) wide += "\U0001F600";
  std::vector<std::pair<std::size_t, std::string>> everyOther;
  for (std::size_t i = 0; i < 3000; i += 2) everyOther.emplace_back(i, "null");
  std::vector<std::pair<std::size_t, std::string>> lateNulls;
  for (std::size_t i = 100; i < 3000; ++i) lateNulls.emplace_back(i, "null");
  struct Case {
    const char* name;
    std::string text;
    std::string result;  // the tags read, joined by commas, or the message
  };
  const Case cases[] = {
      {"fifty", record(R"("tags":)" + tags(50)),
       "a" +
           [] {
             std::string rest;
             for (int i = 1; i < 50; ++i) rest += ",a";
             return rest;
           }()},
      {"fifty-one", record(R"("tags":)" + tags(51)), tooMany},
      {"a hundred thousand", record(R"("tags":)" + tags(100000)), tooMany},
      {"bad items before and after the fiftieth",
       record(R"("tags":)" + tags(3000, {{3, R"("")"},
                                         {49, "5"},
                                         {50, tooLong},
                                         {51, longest},
                                         {70, "[[1,2],{}]"},
                                         {120, R"({"x":[1]})"},
                                         {150, '"' + wide + '"'},
                                         {151, '"' + wide.substr(4) + '"'},
                                         {2000, R"("")"},
                                         {2999, "null"}})),
       tooMany + badTag(3) + badTag(49) + badTag(50) + badTag(70) + badTag(120) + badTag(150) +
           badTag(2000) + badTag(2999)},
      {"every other item bad", record(R"("tags":)" + tags(3000, everyOther)),
       [] {
         std::string why = "tags must have at most 50 tags";
         for (std::size_t i = 0; i < 38; i += 2) {
           why += "\ntags[" + std::to_string(i) + "] must be text of 1 to 80 characters";
         }
         return why + "\n\u2026 and 1481 more problems";
       }()},
      {"bad items only after the fiftieth", record(R"("tags":)" + tags(3000, lateNulls)),
       [] {
         std::string why = "tags must have at most 50 tags";
         for (std::size_t i = 100; i < 119; ++i) {
           why += "\ntags[" + std::to_string(i) + "] must be text of 1 to 80 characters";
         }
         return why + "\n\u2026 and 2881 more problems";
       }()},
      {"with a Steam rule broken after them",
       record(R"("type":"steam","period":60,"tags":)" + tags(400, {{300, "1"}})),
       tooMany + badTag(300) + "\nSteam requires SHA1 and a 30-second period"},
      {"a bad secret first", R"([{"secret":"JBSWY3DPEHPK","tags":)" + tags(400) + "}]",
       "The secret is too short (under 80 bits)."},
      {"a later list in its place", record(R"("tags":)" + tags(400) + R"(,"tags":["b","c"])"),
       "b,c"},
      {"in place of a short list", record(R"("tags":["b"],"tags":)" + tags(400)), tooMany},
      {"in place of no list", record(R"("tags":1,"tags":)" + tags(400)), tooMany},
      {"replaced by no list", record(R"("tags":)" + tags(400) + R"(,"tags":{"a":[]})"), ""},
      {"beside a link",
       R"([{"otpauth":"otpauth://totp/A?secret=JBSWY3DPEHPK3PXP","tags":)" + tags(400) + "}]", ""},
      {"in the second record",
       R"([{"secret":"JBSWY3DPEHPK3PXP","tags":["b"]},{"secret":"JBSWY3DPEHPK3PXP","tags":)" +
           tags(400, {{399, "[]"}}) + "}]",
       tooMany + badTag(399)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result;
    const std::string why = test::messageOf([&] {
      for (const Entry& e : readText(c.text)) {
        for (const std::string& tag : e.tags) result += (result.empty() ? "" : ",") + tag;
      }
    });
    EXPECT_EQ(why.empty() ? result : why, c.result);
  }
}

}  // namespace
}  // namespace qiro
