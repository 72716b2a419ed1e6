#include "vault/entry_list.h"

#include <gtest/gtest.h>

#include "vault_test_support.h"

namespace qiro {
namespace {

using test::entry;

TEST(EntryListTest, QueryMatchesTheListsHaystack) {
  Entry e = entry("GitHub");
  e.account = "Ada@Example.com";
  e.alias = "Work code";
  e.tags = {"dev", "ops"};
  e.note = "in the note";
  struct Case {
    const char* query;
    bool matches;
  };
  const Case cases[] = {
      {"", true},          {"github", true},      {"EXAMPLE", true},      {"work code", true},
      {"dev ops", true},   {"code github", true}, {"in the note", false}, {" github", true},
      {"github  ", false}, {"workcode", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesQuery(e, c.query), c.matches) << c.query;
  Entry plain = entry("Übung");
  EXPECT_TRUE(matchesQuery(plain, "ÜBUNG"));
  EXPECT_FALSE(matchesQuery(plain, "ubung"));  // no accent folding
}

std::vector<std::string> issuers(const std::vector<const Entry*>& sorted) {
  std::vector<std::string> out;
  out.reserve(sorted.size());
  for (const Entry* e : sorted) out.push_back(e->issuer + "/" + e->account);
  return out;
}

TEST(EntryListTest, SortsByEachOrderStably) {
  std::vector<Entry> entries = {entry("beta"), entry("Alpha"), entry("alpha"), entry("Gamma")};
  entries[0].account = "b";
  entries[1].account = "z";
  entries[2].account = "a";
  entries[3].account = "a";
  entries[0].lastUsed = 5;
  entries[2].lastUsed = 9;
  entries[1].used = 3;
  entries[3].used = 3;
  entries[0].order = 2;
  entries[1].order = 0;
  entries[2].order = 3;
  entries[3].order = 1;
  using V = std::vector<std::string>;
  EXPECT_EQ(issuers(sortedEntries(entries, SortOrder::Issuer)),
            (V{"alpha/a", "Alpha/z", "beta/b", "Gamma/a"}));
  EXPECT_EQ(issuers(sortedEntries(entries, SortOrder::Account)),
            (V{"alpha/a", "Gamma/a", "beta/b", "Alpha/z"}));
  EXPECT_EQ(issuers(sortedEntries(entries, SortOrder::Recent)),
            (V{"alpha/a", "beta/b", "Alpha/z", "Gamma/a"}));
  EXPECT_EQ(issuers(sortedEntries(entries, SortOrder::Frequent)),
            (V{"Alpha/z", "Gamma/a", "beta/b", "alpha/a"}));
  EXPECT_EQ(issuers(sortedEntries(entries, SortOrder::Custom)),
            (V{"Alpha/z", "Gamma/a", "beta/b", "alpha/a"}));
}

}  // namespace
}  // namespace qiro
