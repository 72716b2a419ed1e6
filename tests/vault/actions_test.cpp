#include "vault/actions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/user_error_message.h"

namespace qiro {
namespace {

// Distinct canonical 16-character secrets.
const char* const kSecrets[] = {"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCC",
                                "DDDDDDDDDDDDDDDD", "EEEEEEEEEEEEEEEE", "FFFFFFFFFFFFFFFF"};

Entry entry(const std::string& issuer, int secret, std::int64_t order = 0) {
  PartialEntry p;
  p.issuer = issuer;
  p.secret = kSecrets[secret];
  p.order = static_cast<double>(order);
  return makeEntry(p);
}

const Entry& byIssuer(const VaultDocument& doc, const std::string& issuer) {
  for (const auto& e : doc.entries) {
    if (e.issuer == issuer) return e;
  }
  throw std::runtime_error("no entry " + issuer);
}

std::string failure(const VaultDocument& doc, const VaultAction& action) {
  return test::messageOf([&] { (void)applyAction(doc, action); });
}

// Issuers sorted by order (ties by list position), as the custom order shows them.
std::string sequence(const VaultDocument& doc) {
  std::vector<const Entry*> es;
  for (const auto& e : doc.entries) es.push_back(&e);
  std::stable_sort(es.begin(), es.end(), [](auto* a, auto* b) { return a->order < b->order; });
  std::string s;
  for (auto* e : es) s += e->issuer + std::to_string(e->order) + " ";
  return s;
}

class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = emptyVault();
    doc.entries = {entry("A", 0, 0), entry("B", 1, 2), entry("C", 2, 1)};
  }
  std::string id(const std::string& issuer) const { return byIssuer(doc, issuer).id; }
  VaultDocument doc;
};

TEST_F(Actions, ReorderSwapsNamedEntriesAmongTheirPositions) {
  // Current sequence A, C, B.
  const VaultDocument before = doc;
  const VaultDocument out = applyAction(doc, VaultAction::reorder({id("B"), id("A")}));
  EXPECT_EQ(sequence(out), "B0 C1 A2 ");
  EXPECT_EQ(out.prefs.sort, SortOrder::Custom);
  // The list itself keeps its order, and the input is untouched.
  EXPECT_EQ(out.entries[0].issuer, "A");
  EXPECT_EQ(out.entries[1].issuer, "B");
  EXPECT_EQ(doc, before);
}

TEST_F(Actions, ReorderRenumbersTiesAndEmptyLists) {
  doc.entries = {entry("A", 0, 5), entry("B", 1, 5), entry("C", 2, 0), entry("D", 3, 5)};
  const VaultDocument out = applyAction(doc, VaultAction::reorder({}));
  EXPECT_EQ(sequence(out), "C0 A1 B2 D3 ");
  EXPECT_EQ(out.prefs.sort, SortOrder::Custom);
  // Moving D before A leaves B (hidden from the filtered list) where it is.
  const std::string d = byIssuer(doc, "D").id, a = byIssuer(doc, "A").id;
  EXPECT_EQ(sequence(applyAction(out, VaultAction::reorder({d, a}))), "C0 D1 B2 A3 ");
}

TEST_F(Actions, ReorderRefusesRepeatedAndUnknownIds) {
  doc.entries[1].deleted = true;  // the Trash still counts as existing
  EXPECT_EQ(failure(doc, VaultAction::reorder({id("B"), id("A")})), "");
  EXPECT_EQ(failure(doc, VaultAction::reorder({id("A"), id("A")})), "Invalid account order");
  EXPECT_EQ(failure(doc, VaultAction::reorder({id("A"), newUuid()})), "Invalid account order");
}

TEST_F(Actions, PutReplacesInPlaceOrAppendsWithItsOrder) {
  Entry edited = byIssuer(doc, "B");
  edited.issuer = "B2";
  VaultDocument out = applyAction(doc, VaultAction::put(edited));
  EXPECT_EQ(out.entries[1].issuer, "B2");
  EXPECT_EQ(out.entries.size(), 3u);

  out = applyAction(doc, VaultAction::put(entry("N", 3)));
  ASSERT_EQ(out.entries.size(), 4u);
  EXPECT_EQ(out.entries[3].issuer, "N");
  EXPECT_EQ(out.entries[3].order, 0);
}

TEST_F(Actions, PutRefusesAnotherEntrysSetupIncludingTrash) {
  doc.entries[2].deleted = true;  // C in the Trash
  Entry copyOfC = entry("New", 2);
  EXPECT_EQ(failure(doc, VaultAction::put(copyOfC)),
            "This secret already exists, including in Trash");
  Entry a = byIssuer(doc, "A");
  a.secret = kSecrets[2];
  EXPECT_EQ(failure(doc, VaultAction::put(a)), "This secret already exists, including in Trash");
  a.period = 60;  // another setup after all
  EXPECT_EQ(failure(doc, VaultAction::put(a)), "");
}

TEST_F(Actions, PutOfAnInvalidEntryFailsValidation) {
  Entry bad = byIssuer(doc, "A");
  bad.digits = 4;
  EXPECT_NE(failure(doc, VaultAction::put(bad)).find("entries[0].digits"), std::string::npos);
}

TEST_F(Actions, ImportSkipsKnownSetupsAndGivesFreshIdsAtTheEnd) {
  doc.entries[0].deleted = true;
  Entry n1 = entry("N1", 3);
  Entry n1again = entry("N1 again", 3);
  Entry known = entry("A again", 0);
  const VaultDocument out =
      applyAction(doc, VaultAction::importEntries({n1, n1again, known, entry("N2", 4)}));
  ASSERT_EQ(out.entries.size(), 5u);
  EXPECT_EQ(out.entries[3].issuer, "N1");
  EXPECT_NE(out.entries[3].id, n1.id);
  EXPECT_EQ(out.entries[3].order, 3);
  EXPECT_EQ(out.entries[4].issuer, "N2");
  EXPECT_EQ(out.entries[4].order, 4);

  const VaultDocument none = applyAction(doc, VaultAction::importEntries({known}));
  EXPECT_EQ(none, doc);
}

TEST_F(Actions, ImportPastTheEntryBoundFailsAsAWhole) {
  Entry base = entry("X", 5);
  doc.entries.clear();
  for (int i = 0; i < 9999; ++i) {
    Entry e = base;
    e.id = newUuid();
    e.digits = 5 + i % 6;  // the setups stay apart only through digits and period
    e.period = 1 + i / 6;
    doc.entries.push_back(e);
  }
  std::vector<Entry> two = {entry("N1", 0), entry("N2", 1)};
  EXPECT_NE(failure(doc, VaultAction::importEntries(two)).find("10000"), std::string::npos);
  two.pop_back();
  EXPECT_EQ(applyAction(doc, VaultAction::importEntries(two)).entries.size(), 10000u);
}

TEST_F(Actions, IdActionsOnAnUnknownIdFailFirst) {
  const std::string gone = newUuid();
  for (const auto& action :
       {VaultAction::purge(gone), VaultAction::favorite(gone), VaultAction::use(gone, 1),
        VaultAction::trash(gone), VaultAction::restore(gone), VaultAction::advance(gone)}) {
    EXPECT_EQ(failure(doc, action), "Account no longer exists") << toString(action.type);
  }
}

TEST_F(Actions, PurgeOnlyFromTheTrash) {
  EXPECT_EQ(failure(doc, VaultAction::purge(id("B"))), "Move this account to Trash first");
  const VaultDocument trashed = applyAction(doc, VaultAction::trash(id("B")));
  EXPECT_TRUE(byIssuer(trashed, "B").deleted);
  const VaultDocument out = applyAction(trashed, VaultAction::purge(id("B")));
  ASSERT_EQ(out.entries.size(), 2u);
  EXPECT_EQ(out.entries[0].issuer, "A");
  EXPECT_EQ(out.entries[1].issuer, "C");
  EXPECT_FALSE(byIssuer(applyAction(trashed, VaultAction::restore(id("B"))), "B").deleted);
}

TEST_F(Actions, FavoriteTogglesAndUseCounts) {
  const VaultDocument once = applyAction(doc, VaultAction::favorite(id("A")));
  EXPECT_TRUE(byIssuer(once, "A").favorite);
  EXPECT_EQ(applyAction(once, VaultAction::favorite(id("A"))), doc);

  doc.entries[0].deleted = true;  // also counted in the Trash
  VaultDocument used = applyAction(doc, VaultAction::use(id("A"), 1714564800123.0));
  used = applyAction(used, VaultAction::use(id("A"), 1714564800999.5));
  EXPECT_EQ(byIssuer(used, "A").used, 2);
  EXPECT_EQ(byIssuer(used, "A").lastUsed, 1714564800999.5);
  EXPECT_NE(failure(doc, VaultAction::use(id("A"), -1)).find("lastUsed"), std::string::npos);
}

TEST_F(Actions, AdvanceOnlyCountsLiveHotpEntries) {
  EXPECT_EQ(failure(doc, VaultAction::advance(id("A"))), "Cannot advance this code");
  PartialEntry p;
  p.issuer = "H";
  p.secret = kSecrets[5];
  p.type = EntryType::Hotp;
  p.counter = 9007199254740989.0;
  doc.entries.push_back(makeEntry(p));
  const std::string h = doc.entries.back().id;
  const VaultDocument once = applyAction(doc, VaultAction::advance(h));
  EXPECT_EQ(byIssuer(once, "H").counter, 9007199254740990);
  // One more would pass the largest counter a code can use.
  EXPECT_NE(failure(once, VaultAction::advance(h)).find("counter"), std::string::npos);
  const VaultDocument trashed = applyAction(doc, VaultAction::trash(h));
  EXPECT_EQ(failure(trashed, VaultAction::advance(h)), "Cannot advance this code");

  p.type = EntryType::Steam;
  p.secret = kSecrets[4];
  doc.entries.push_back(makeEntry(p));
  EXPECT_EQ(failure(doc, VaultAction::advance(doc.entries.back().id)), "Cannot advance this code");
}

TEST_F(Actions, PrefsMergeAndValidate) {
  const VaultDocument out =
      applyAction(doc, VaultAction::setPrefs({.theme = Theme::Dark, .showNext = true}));
  EXPECT_EQ(out.prefs.theme, Theme::Dark);
  EXPECT_TRUE(out.prefs.showNext);
  EXPECT_EQ(out.prefs.autoLock, 300);
  EXPECT_EQ(out.entries, doc.entries);
  EXPECT_EQ(failure(doc, VaultAction::setPrefs({.autoLock = 4})),
            "prefs.autoLock must be a whole number from 5 to 1800");
}

// The page's preference fields are judged as the document reader judges them, in its words.
TEST(VaultActionJson, PrefsFromThePageAreJudgedByTheirRules) {
  const auto read = [](nlohmann::json prefs) {
    return parseVaultAction({{"type", "prefs"}, {"prefs", std::move(prefs)}}).prefs;
  };
  EXPECT_EQ(read({{"theme", "dark"}, {"autoLock", 60.0}, {"hide", true}}),
            (PrefsChange{.theme = Theme::Dark, .hide = true, .autoLock = 60}));
  EXPECT_EQ(read(nlohmann::json::object()), PrefsChange{});
  struct Case {
    nlohmann::json prefs;
    std::string refusal;
  };
  const Case cases[] = {
      {{{"font", "big"}}, "prefs.font is not a known field"},
      {{{"theme", "blue"}}, "prefs.theme must be one of light, dark"},
      {{{"autoLock", 4.5}}, "prefs.autoLock must be a whole number from 5 to 1800"},
      {{{"autoLock", "60"}}, "prefs.autoLock must be a whole number from 5 to 1800"},
      {{{"hide", 1}}, "prefs.hide must be true or false"},
      {{{"sort", nullptr}}, "prefs.sort must be one of issuer, account, recent, frequent, custom"},
      {{{"zoom", 2}, {"hide", "yes"}, {"autoLock", 0}},
       "prefs.hide must be true or false\nprefs.autoLock must be a whole number from 5 to 1800\n"
       "prefs.zoom is not a known field"},
      {nlohmann::json::array(), "prefs must be an object"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::messageOf([&] { (void)read(c.prefs); }), c.refusal) << c.prefs.dump();
  }
}

TEST_F(Actions, ReplaceIgnoresTheCurrentDocument) {
  VaultDocument other = emptyVault();
  other.prefs.compact = true;
  EXPECT_EQ(applyAction(doc, VaultAction::replace(other)), other);
  VaultDocument broken = other;
  broken.entries.push_back(doc.entries.front());
  broken.entries.back().id = "x";
  EXPECT_EQ(failure(doc, VaultAction::replace(broken)),
            "entries[0].id must be a UUID (8-4-4-4-12 hexadecimal digits)");
}

TEST(VaultActionJson, ParsesWhatThePageSends) {
  const std::string id = newUuid();
  VaultAction a = parseVaultAction({{"type", "use"}, {"id", id}, {"at", 1.5e12}});
  EXPECT_EQ(a.type, VaultActionType::Use);
  EXPECT_EQ(a.id, id);
  EXPECT_EQ(a.at, 1.5e12);
  a = parseVaultAction({{"type", "reorder"}, {"ids", {id}}});
  EXPECT_EQ(a.ids, std::vector<std::string>{id});
  a = parseVaultAction({{"type", "delete"}, {"id", id}});
  EXPECT_EQ(a.type, VaultActionType::Delete);
  EXPECT_THROW((void)parseVaultAction({{"type", "explode"}}), UserError);
  EXPECT_THROW((void)parseVaultAction({{"type", "favorite"}}), UserError);
  // Accounts and documents come through commands of their own, never as a page's action.
  for (const char* type : {"put", "import", "replace"}) {
    EXPECT_EQ(test::messageOf([&] {
                (void)parseVaultAction({{"type", type}});
              }),
              "The vault action " + std::string(type) + " has a command of its own");
  }
}

}  // namespace
}  // namespace qiro
