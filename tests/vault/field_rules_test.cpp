// Each field's bounds, just inside and just outside, judged in the same words by every way
// a document is read: its JSON text, its parsed tree and its values built in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vault/document.h"

namespace qiro {
namespace {

using nlohmann::json;

json validEntry() {
  return json{{"id", "3b241101-e2bb-4255-8caf-4136c566a962"},
              {"issuer", "Example"},
              {"account", "ann@example.com"},
              {"secret", "JBSWY3DPEHPK3PXP"},
              {"type", "totp"},
              {"algorithm", "SHA1"},
              {"digits", 6},
              {"period", 30},
              {"counter", 0},
              {"created", "2024-05-01T12:00:00.000Z"}};
}

json validDocument() {
  return json{{"version", 1},
              {"entries", json::array({validEntry()})},
              {"prefs",
               {{"theme", "light"},
                {"hide", false},
                {"compact", false},
                {"sort", "issuer"},
                {"autoLock", 300}}}};
}

struct Bound {
  const char* name;
  const char* path;  // where the value goes in the document, "/" separated
  json value;
  // The same change to the document as built in memory; empty where a typed value cannot
  // be wrong (a flag).
  std::function<void(VaultDocument&)> inMemory;
  const char* refusal;  // "" when accepted
};

Entry& first(VaultDocument& d) { return d.entries.at(0); }

const std::string kAs(1025, 'A');

std::vector<Bound> bounds() {
  const auto text = [](std::size_t n, char c = 'x') { return std::string(n, c); };
  return {
      {"id nil", "/entries/0/id", "00000000-0000-0000-0000-000000000000",
       [](auto& d) { first(d).id = "00000000-0000-0000-0000-000000000000"; }, ""},
      {"id not a UUID", "/entries/0/id", "nope", [](auto& d) { first(d).id = "nope"; },
       "entries[0].id must be a UUID (8-4-4-4-12 hexadecimal digits)"},
      {"issuer 2048", "/entries/0/issuer", text(2048),
       [=](auto& d) { first(d).issuer = text(2048); }, ""},
      {"issuer 2049", "/entries/0/issuer", text(2049),
       [=](auto& d) { first(d).issuer = text(2049); },
       "entries[0].issuer must be text of at most 2048 characters"},
      {"account 2049", "/entries/0/account", text(2049),
       [=](auto& d) { first(d).account = text(2049); },
       "entries[0].account must be text of at most 2048 characters"},
      {"alias 100", "/entries/0/alias", text(100), [=](auto& d) { first(d).alias = text(100); },
       ""},
      {"alias 101", "/entries/0/alias", text(101), [=](auto& d) { first(d).alias = text(101); },
       "entries[0].alias must be text of at most 100 characters"},
      {"secret 1024", "/entries/0/secret", text(1024, 'A'),
       [=](auto& d) { first(d).secret = text(1024, 'A'); }, ""},
      {"secret 1025", "/entries/0/secret", kAs, [](auto& d) { first(d).secret = kAs; },
       "entries[0].secret must be text of at most 1024 characters"},
      {"secret padded", "/entries/0/secret",
       "JBSWY3DPEHPK3PXP=", [](auto& d) { first(d).secret = "JBSWY3DPEHPK3PXP="; },
       "entries[0].secret: Invalid or noncanonical base32 secret"},
      {"type unknown", "/entries/0/type", "TOTP",
       [](auto& d) { first(d).type = static_cast<EntryType>(7); },
       "entries[0].type must be one of totp, hotp, steam"},
      {"algorithm unknown", "/entries/0/algorithm", "MD5",
       [](auto& d) { first(d).algorithm = static_cast<EntryAlgorithm>(7); },
       "entries[0].algorithm must be one of SHA1, SHA256, SHA512"},
      {"digits 5", "/entries/0/digits", 5, [](auto& d) { first(d).digits = 5; }, ""},
      {"digits 10", "/entries/0/digits", 10, [](auto& d) { first(d).digits = 10; }, ""},
      {"digits 4", "/entries/0/digits", 4, [](auto& d) { first(d).digits = 4; },
       "entries[0].digits must be a whole number from 5 to 10"},
      {"digits 11", "/entries/0/digits", 11, [](auto& d) { first(d).digits = 11; },
       "entries[0].digits must be a whole number from 5 to 10"},
      {"period 1", "/entries/0/period", 1, [](auto& d) { first(d).period = 1; }, ""},
      {"period 86401", "/entries/0/period", 86401, [](auto& d) { first(d).period = 86401; },
       "entries[0].period must be a whole number from 1 to 86400"},
      {"counter 2^53 - 2", "/entries/0/counter", 9007199254740990LL,
       [](auto& d) { first(d).counter = 9007199254740990LL; }, ""},
      {"counter 2^53 - 1", "/entries/0/counter", 9007199254740991LL,
       [](auto& d) { first(d).counter = 9007199254740991LL; },
       "entries[0].counter must be a whole number from 0 to 9007199254740990"},
      {"counter -1", "/entries/0/counter", -1, [](auto& d) { first(d).counter = -1; },
       "entries[0].counter must be a whole number from 0 to 9007199254740990"},
      {"created 29 February 2023", "/entries/0/created", "2023-02-29T00:00:00Z",
       [](auto& d) { first(d).created = "2023-02-29T00:00:00Z"; },
       "entries[0].created must be a UTC date and time like 2024-01-31T12:00:00.000Z"},
      {"note 10000", "/entries/0/note", text(10000), [=](auto& d) { first(d).note = text(10000); },
       ""},
      {"note 10001", "/entries/0/note", text(10001), [=](auto& d) { first(d).note = text(10001); },
       "entries[0].note must be text of at most 10000 characters"},
      {"tags 50", "/entries/0/tags", std::vector<std::string>(50, "t"),
       [](auto& d) { first(d).tags.assign(50, "t"); }, ""},
      {"tags 51", "/entries/0/tags", std::vector<std::string>(51, "t"),
       [](auto& d) { first(d).tags.assign(51, "t"); }, "entries[0].tags must have at most 50 tags"},
      {"tag of 80", "/entries/0/tags", json::array({text(80)}),
       [=](auto& d) { first(d).tags = {text(80)}; }, ""},
      {"tag of 81 after an empty one", "/entries/0/tags", json::array({"a", "", text(81)}),
       [=](auto& d) {
         first(d).tags = {"a", "", text(81)};
       },
       "entries[0].tags[1] must be text of 1 to 80 characters\n"
       "entries[0].tags[2] must be text of 1 to 80 characters"},
      {"favorite as 1", "/entries/0/favorite", 1, nullptr,
       "entries[0].favorite must be true or false"},
      {"deleted as text", "/entries/0/deleted", "true", nullptr,
       "entries[0].deleted must be true or false"},
      {"order 2^53 - 1", "/entries/0/order", 9007199254740991LL,
       [](auto& d) { first(d).order = 9007199254740991LL; }, ""},
      {"order 2^53", "/entries/0/order", 9007199254740992LL,
       [](auto& d) { first(d).order = 9007199254740992LL; },
       "entries[0].order must be a whole number of 0 or more"},
      {"used -1", "/entries/0/used", -1, [](auto& d) { first(d).used = -1; },
       "entries[0].used must be a whole number of 0 or more"},
      {"lastUsed 0.5", "/entries/0/lastUsed", 0.5, [](auto& d) { first(d).lastUsed = 0.5; }, ""},
      {"lastUsed -0.5", "/entries/0/lastUsed", -0.5, [](auto& d) { first(d).lastUsed = -0.5; },
       "entries[0].lastUsed must be a number of 0 or more"},
      {"Steam with SHA256", "/entries/0/type", "steam",
       [](auto& d) {
         first(d).type = EntryType::Steam;
         first(d).algorithm = EntryAlgorithm::Sha256;
       },
       nullptr},  // the JSON side gets its algorithm below
      {"theme unknown", "/prefs/theme", "Dark",
       [](auto& d) { d.prefs.theme = static_cast<Theme>(5); },
       "prefs.theme must be one of light, dark"},
      {"sort unknown", "/prefs/sort", "name",
       [](auto& d) { d.prefs.sort = static_cast<SortOrder>(9); },
       "prefs.sort must be one of issuer, account, recent, frequent, custom"},
      {"autoLock 5", "/prefs/autoLock", 5, [](auto& d) { d.prefs.autoLock = 5; }, ""},
      {"autoLock 1801", "/prefs/autoLock", 1801, [](auto& d) { d.prefs.autoLock = 1801; },
       "prefs.autoLock must be a whole number from 5 to 1800"},
      {"hide as null", "/prefs/hide", nullptr, nullptr, "prefs.hide must be true or false"},
  };
}

std::string refusalOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ValidationError& e) {
    return e.what();
  }
  return "";
}

TEST(FieldRules, EachBoundIsJudgedAlikeInTextAndMemory) {
  for (Bound b : bounds()) {
    json document = validDocument();
    document[json::json_pointer(b.path)] = b.value;
    if (b.refusal == nullptr) {  // Steam with SHA256
      document["entries"][0]["algorithm"] = "SHA256";
      b.refusal = "entries[0]: Steam requires SHA1 and a 30-second period";
    }
    const std::string text = document.dump();
    EXPECT_EQ(refusalOf([&] { (void)parseVault(text); }), b.refusal) << b.name << " (text)";
    if (b.inMemory) {
      VaultDocument built = parseVault(validDocument().dump());
      b.inMemory(built);
      EXPECT_EQ(refusalOf([&] { validateVault(built); }), b.refusal) << b.name << " (memory)";
    }
  }
}

TEST(FieldRules, MissingRequiredFieldsAreListedInWrittenOrder) {
  json document = validDocument();
  for (const char* field : {"secret", "id", "created", "digits"}) {
    document["entries"][0].erase(field);
  }
  document["prefs"].erase("hide");
  document.erase("version");
  EXPECT_EQ(refusalOf([&] { (void)parseVault(document.dump()); }),
            "version is required\n"
            "entries[0].id is required\n"
            "entries[0].secret is required\n"
            "entries[0].digits is required\n"
            "entries[0].created is required\n"
            "prefs.hide is required");
}

}  // namespace
}  // namespace qiro
