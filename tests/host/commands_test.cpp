// The page's commands as hostile input: what each answers, what each refuses, and that no
// reply carries a setup secret except the two that exist to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/user_error.h"
#include "lib/commands/table.h"
#include "lib/commands/view_change.h"
#include "otp/codes.h"
#include "qr/decode.h"
#include "qr/screen_image.h"
#include "qr/transfer_image.h"
#include "tests/qr/qr_test_util.h"
#include "tests/vault/vault_test_support.h"
#include "vault/entry_codes.h"

namespace qiro::host {
namespace {

constexpr std::string_view kPassphrase = "correct horse battery staple";
constexpr std::string_view kSecret = "JBSWY3DPEHPK3PXP";
constexpr std::string_view kHotpSecret = "GEZDGNBVGY3TQOJQ";
constexpr std::string_view kTrashSecret = "MFRGGZDFMZTWQ2LK";
constexpr std::string_view kLinkSecret = "KRSXG5CTMVRXEZLU";

using nlohmann::json;

struct Answer {
  bool ok = false;
  std::string text;
  std::string clipboard;
  [[nodiscard]] json value() const { return json::parse(text); }
};

// One page's commands over a vault in a temporary folder.
class Page {
 public:
  Page()
      : session_(test::sessionOptions(dir_)),
        context_{session_, dir_.path() / "data", draft_, dir_.path() / "Downloads"} {}

  Answer call(std::string_view name, json args) {
    const CommandSpec* row = findCommand(name);
    if (row == nullptr) return {};
    CommandCall call{std::move(args), 0, std::exchange(picture, nullptr)};
    if (row->arrival == Arrival::TakeAttempt) call.attempt = session_.beginAttempt();
    if (row->arrival == Arrival::CancelAttempt) session_.cancelAttempt();
    CommandOutcome outcome = runHandler(*row, context_, call);
    return {outcome.ok, outcome.text, outcome.clipboard};
  }

  // What a handler's outcome becomes, run as a row of the table would be.
  Answer run(Handler handler) {
    const CommandSpec row{"auth_test", Lane::Read, Arrival::None, handler};
    CommandCall call{json::object()};
    CommandOutcome outcome = runHandler(row, context_, call);
    return {outcome.ok, outcome.text, outcome.clipboard};
  }

  // The reply of a command that must succeed; no setup secret of the vault may be in it.
  json ok(std::string_view name, json args = json::object()) {
    const Answer a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << " failed with \"" << a.text << '"';
    if (!a.ok) return nullptr;
    // A read QR code carries whatever it holds; the vault's own secrets never come back.
    if (name != "auth_entry_secret" && name != "auth_link_entry" && !name.starts_with("auth_qr_")) {
      for (std::string_view secret : {kSecret, kHotpSecret, kTrashSecret, kLinkSecret}) {
        EXPECT_EQ(a.text.find(secret), std::string::npos) << name << " replied with a secret";
      }
    }
    return a.value();
  }

  // The rejection text of a command that must fail.
  std::string refused(std::string_view name, json args = json::object()) {
    const Answer a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name << " succeeded with " << a.text;
    return a.text;
  }

  void unlock() {
    const bool has = ok("auth_start")["hasVault"];
    json args{{"passphrase", kPassphrase}};
    if (!has) args["confirmation"] = kPassphrase;
    ASSERT_TRUE(ok("auth_submit", args).is_object());
  }

  // Three accounts: a totp one, an hotp one and one in the Trash. Returns their ids.
  struct Ids {
    std::string totp, hotp, trash;
  };
  Ids fill() {
    unlock();
    Ids ids;
    ids.totp = add(form("Example", "ada@example.com"), kSecret);
    json hotp = form("Counter", "");
    hotp["type"] = "hotp";
    hotp["counter"] = 7;
    ids.hotp = add(hotp, kHotpSecret);
    ids.trash = add(form("Old", "gone@example.com"), kTrashSecret);
    (void)ok("auth_dispatch", {{"action", {{"type", "delete"}, {"id", ids.trash}}}});
    return ids;
  }

  static json form(std::string issuer, std::string account) {
    return {{"issuer", issuer},    {"account", account}, {"type", "totp"},
            {"algorithm", "SHA1"}, {"digits", 6},        {"period", 30},
            {"counter", 0},        {"note", ""},         {"favorite", false}};
  }

  static json save(std::string mode, json draft, std::string_view secret, std::string tags = "",
                   bool counter = false, bool favorite = false) {
    return {{"mode", mode},
            {"draft", std::move(draft)},
            {"secretText", secret},
            {"tagsText", tags},
            {"touched", {{"counter", counter}, {"favorite", favorite}}}};
  }

  std::string add(json draft, std::string_view secret) {
    const std::string issuer = draft["issuer"];
    const json view = ok("auth_save_entry", save("add", std::move(draft), secret));
    for (const auto& e : view["entries"]) {
      if (e["issuer"] == issuer) return e["id"];
    }
    ADD_FAILURE() << "no entry " << issuer;
    return {};
  }

  json entry(const std::string& id) {
    const json view = session_.view();
    for (const auto& e : view["entries"]) {
      if (e["id"] == id) return e;
    }
    return nullptr;
  }

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_.path(); }
  VaultSession& session() { return session_; }

  // What the host fetched for the next command with a Source.
  std::shared_ptr<Picture> picture;

 private:
  test::TempDir dir_;
  VaultSession session_;
  ImportDraft draft_;
  CommandContext context_;
};

TEST(CommandTable, NamesEveryCommandOnceWithAHandler) {
  std::set<std::string_view> names;
  for (const CommandSpec& row : commandTable()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(row.handler == nullptr, row.name == "norvo_window" || row.name == "auth_camera_frame")
        << row.name;
  }
  EXPECT_EQ(findCommand("auth_unknown"), nullptr);
  EXPECT_EQ(findCommand("AUTH_LOCK"), nullptr);
  EXPECT_EQ(findCommand("auth_"), nullptr);
  EXPECT_EQ(findCommand(""), nullptr);
}

TEST(RunHandler, TurnsEveryOutcomeIntoAReply) {
  Page page;
  EXPECT_EQ(page.run([](CommandContext&, CommandCall&) -> CommandReply {
                  return json{{"hasVault", true}};
                })
                .text,
            R"({"hasVault":true})");
  const auto user = page.run([](CommandContext&, CommandCall&) -> CommandReply {
    throw UserError("Another window changed this vault. Lock and unlock to reload it.");
  });
  EXPECT_FALSE(user.ok);
  EXPECT_EQ(user.text, "Another window changed this vault. Lock and unlock to reload it.");
  const auto internal = page.run([](CommandContext&, CommandCall&) -> CommandReply {
    throw std::runtime_error("sqlite: disk I/O");
  });
  EXPECT_FALSE(internal.ok);
  EXPECT_EQ(internal.text, "");
  const auto odd = page.run([](CommandContext&, CommandCall&) -> CommandReply { throw 42; });
  EXPECT_FALSE(odd.ok);
  EXPECT_EQ(odd.text, "");
  // A reply that cannot be written as JSON fails internally instead of escaping.
  const auto bad = page.run(
      [](CommandContext&, CommandCall&) -> CommandReply { return json(std::string("\xff\xfe")); });
  EXPECT_FALSE(bad.ok);
}

TEST(RunHandler, RepliesAreDataWithQuotesAndScriptTagsIntact) {
  Page page;
  const auto reply = page.run([](CommandContext&, CommandCall&) -> CommandReply {
    return json{{"issuer", "</script><b>\"x\"'"}};
  });
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(json::parse(reply.text)["issuer"], "</script><b>\"x\"'");
}

TEST(Commands, EveryReadOrChangeOfTheVaultFailsWhileLocked) {
  Page page;
  (void)page.ok("auth_start");
  const std::string id = newUuid();
  const std::pair<const char*, json> calls[] = {
      {"auth_codes", {{"ids", {id}}, {"at", 0}, {"next", false}}},
      {"auth_copy", {{"id", id}, {"next", false}}},
      {"auth_entry_secret", {{"id", id}}},
      {"auth_transfer_qr", {{"id", id}}},
      {"auth_import_preview", {{"text", "otpauth://totp/A?secret=" + std::string(kSecret)}}},
      {"auth_export", {{"format", "links"}}},
      {"auth_export_encrypted", {{"format", "aegis"}, {"passphrase", kPassphrase}}},
      {"auth_transfer_batch", json::object()},
      {"auth_dispatch", {{"action", {{"type", "favorite"}, {"id", id}}}}},
      {"auth_save_entry", Page::save("add", Page::form("A", ""), kSecret)},
  };
  for (const auto& [name, args] : calls)
    EXPECT_EQ(page.refused(name, args), "Vault is locked") << name;
  EXPECT_EQ(page.refused("auth_backup", {{"passphrase", kPassphrase}}), "Unlock your vault first");
}

TEST(Commands, MissingOrMistypedArgumentsAreRefusedWithoutAMessage) {
  Page page;
  const auto ids = page.fill();
  const std::pair<const char*, json> calls[] = {
      {"auth_submit", json::object()},
      {"auth_submit", {{"passphrase", 42}}},
      {"auth_dispatch", json::object()},
      {"auth_dispatch", {{"action", "favorite"}}},
      {"auth_dispatch", {{"action", {{"type", "nonsense"}}}}},
      {"auth_codes", {{"ids", ids.totp}, {"at", 0}, {"next", false}}},
      {"auth_codes", {{"ids", {ids.totp, 3}}, {"at", 0}, {"next", false}}},
      {"auth_codes", {{"ids", {ids.totp}}, {"at", "now"}, {"next", false}}},
      {"auth_codes", {{"ids", {ids.totp}}, {"at", 0}}},
      {"auth_copy", {{"id", ids.totp}}},
      {"auth_copy", {{"id", ids.hotp}, {"next", true}}},
      {"auth_entry_secret", {{"id", nullptr}}},
      {"auth_save_entry", Page::save("replace", Page::form("A", ""), "NBSWY3DPFQQHO33S")},
      {"auth_save_entry", {{"mode", "add"}, {"draft", Page::form("A", "")}}},
      {"auth_save_entry",
       Page::save("add", json{{"issuer", "A"}, {"secret", kSecret}}, "NBSWY3DPFQQHO33S")},
      {"auth_save_entry",
       Page::save("add", json{{"issuer", "A"}, {"type", "TOTP"}}, "NBSWY3DPFQQHO33S")},
      {"auth_save_entry", Page::save("edit", Page::form("A", ""), "NBSWY3DPFQQHO33S")},
      {"auth_link_entry", {{"text", json::array()}}},
      {"auth_qr_image", {{"data", "not base64!"}}},
      {"auth_import", {{"revision", -1}}},
      {"auth_import", {{"revision", "1"}}},
      {"auth_export", {{"format", "xml"}}},
      {"auth_export_encrypted", {{"format", "bitwarden"}, {"passphrase", kPassphrase}}},
      {"auth_export_encrypted", {{"passphrase", kPassphrase}}},
      {"auth_restore", {{"text", "{}"}}},
      {"auth_change_passphrase", {{"passphrase", kPassphrase}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(page.refused(name, args), "") << name << args;
}

TEST(Commands, TrashAndGoneIdsAreRefused) {
  Page page;
  const auto ids = page.fill();
  const std::string gone = newUuid();
  for (const char* name : {"auth_copy", "auth_entry_secret", "auth_transfer_qr"}) {
    json args{{"id", ids.trash}, {"next", false}};
    EXPECT_EQ(page.refused(name, args), "") << name;
    args["id"] = gone;
    EXPECT_EQ(page.refused(name, args), "Account no longer exists") << name;
  }
}

// A packed list of codes as the page reads it: each code ends with a comma, none is empty.
json unpacked(const json& packed) {
  json list = json::array();
  std::string code;
  for (const char c : packed.get<std::string>()) {
    if (c != ',') {
      code += c;
      continue;
    }
    list.push_back(code.empty() ? json(nullptr) : json(code));
    code.clear();
  }
  EXPECT_EQ(code, "") << "a packed list ends with a comma";
  return list;
}

TEST(Commands, CodesAreAlignedWithTheIdsAndComputedInTheCore) {
  Page page;
  const auto ids = page.fill();
  const double at = 1700000000.5;
  const json reply =
      page.ok("auth_codes", {{"ids", {ids.hotp, newUuid(), ids.totp, ids.trash, ids.totp}},
                             {"at", at * 1000},
                             {"next", true}});
  Entry totp = entryStart();
  totp.secret = kSecret;
  Entry hotp = entryStart();
  hotp.secret = kHotpSecret;
  hotp.type = EntryType::Hotp;
  hotp.counter = 7;
  EXPECT_EQ(unpacked(reply["codes"]), json({entryCode(hotp, at), nullptr, entryCode(totp, at),
                                            nullptr, entryCode(totp, at)}));
  EXPECT_EQ(unpacked(reply["next"]),
            json({nullptr, nullptr, nextEntryCode(totp, at), nullptr, nextEntryCode(totp, at)}));
  const json none = page.ok("auth_codes", {{"ids", json::array()}, {"at", 0}, {"next", false}});
  EXPECT_EQ(none, json({{"codes", ""}, {"next", nullptr}}));
  const json gone = page.ok("auth_codes", {{"ids", {ids.trash}}, {"at", 0}, {"next", true}});
  EXPECT_EQ(gone, json({{"codes", ","}, {"next", ","}}));
  EXPECT_EQ(page.refused("auth_codes", {{"ids", {ids.totp}}, {"at", -60000}, {"next", false}}),
            "Invalid device time or counter");
}

TEST(Commands, CopyHandsTheCurrentCodeToTheClipboardOnly) {
  Page page;
  const auto ids = page.fill();
  Entry totp = entryStart();
  totp.secret = kSecret;
  for (bool next : {false, true}) {
    const double before = unixNow();
    const Answer a = page.call("auth_copy", {{"id", ids.totp}, {"next", next}});
    const double after = unixNow();
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value(), nullptr);
    const auto code = [&](double t) { return next ? nextEntryCode(totp, t) : entryCode(totp, t); };
    EXPECT_TRUE(a.clipboard == code(before) || a.clipboard == code(after)) << a.clipboard;
  }
  EXPECT_EQ(page.ok("auth_entry_secret", {{"id", ids.hotp}}), kHotpSecret);
}

TEST(Commands, SaveEntryAppliesTheEditorsRules) {
  Page page;
  const auto ids = page.fill();
  // Tags split at commas, trimmed, empty pieces dropped; the key in its canonical form.
  json draft = Page::form("Tagged", "");
  EXPECT_NE(page.refused("auth_save_entry", Page::save("add", draft, "")), "");
  const json view = page.ok("auth_save_entry",
                            Page::save("add", draft, "nbsw y3dp fqqh o33s", " work, ,home ,, x "));
  const json& added = view["entries"].back();
  EXPECT_EQ(added["tags"], json({"work", "home", "x"}));
  EXPECT_FALSE(added.contains("secret"));
  EXPECT_EQ(page.ok("auth_entry_secret", {{"id", added["id"]}}), "NBSWY3DPFQQHO33S");

  EXPECT_EQ(
      page.refused("auth_save_entry", Page::save("add", Page::form(" ", "\t"), "ONSWG4TFOQ2DKNRX")),
      "Enter a service or account name");
  EXPECT_EQ(
      page.refused("auth_save_entry", Page::save("add", Page::form("Again", ""), kTrashSecret)),
      "This secret already exists, including in Trash");
  json tooMany = Page::form("Digits", "");
  tooMany["digits"] = 11;
  EXPECT_NE(page.refused("auth_save_entry", Page::save("add", tooMany, "ONSWG4TFOQ2DKNRX")), "");
}

TEST(Commands, AnEditKeepsWhatChangedSinceTheFormOpened) {
  Page page;
  const auto ids = page.fill();
  json stale = page.entry(ids.hotp);  // the form opens
  (void)page.ok("auth_dispatch", {{"action", {{"type", "advance"}, {"id", ids.hotp}}}});
  (void)page.ok("auth_dispatch", {{"action", {{"type", "favorite"}, {"id", ids.hotp}}}});
  (void)page.ok("auth_dispatch", {{"action", {{"type", "use"}, {"id", ids.hotp}, {"at", 1234}}}});
  (void)page.ok("auth_dispatch",
                {{"action", {{"type", "reorder"}, {"ids", {ids.hotp, ids.totp}}}}});
  const json before = page.entry(ids.hotp);

  stale["issuer"] = "Renamed";
  (void)page.ok("auth_save_entry", Page::save("edit", stale, kHotpSecret, "t"));
  json after = page.entry(ids.hotp);
  EXPECT_EQ(after["issuer"], "Renamed");
  EXPECT_EQ(after["tags"], json({"t"}));
  for (const char* kept :
       {"id", "created", "deleted", "order", "used", "lastUsed", "counter", "favorite"}) {
    EXPECT_EQ(after[kept], before[kept]) << kept;
  }
  // Changed in the form: the form's value wins.
  stale["counter"] = 42;
  stale["favorite"] = false;
  (void)page.ok("auth_save_entry", Page::save("edit", stale, kHotpSecret, "", true, true));
  after = page.entry(ids.hotp);
  EXPECT_EQ(after["counter"], 42);
  EXPECT_EQ(after["favorite"], false);

  // An account purged meanwhile is not added back.
  (void)page.ok("auth_dispatch", {{"action", {{"type", "delete"}, {"id", ids.hotp}}}});
  (void)page.ok("auth_dispatch", {{"action", {{"type", "purge"}, {"id", ids.hotp}}}});
  EXPECT_EQ(page.refused("auth_save_entry", Page::save("edit", stale, kHotpSecret)),
            "Account no longer exists");
  EXPECT_EQ(page.entry(ids.hotp), nullptr);
}

TEST(Commands, DispatchLeavesPutImportAndReplaceToTheirOwnCommands) {
  Page page;
  const auto ids = page.fill();
  Entry e = test::entry("Sneaked", "ONSWG4TFOQ2DKNRX");
  const json entryJson = toJson(e);
  for (const json& action :
       {json{{"type", "put"}, {"entry", entryJson}},
        json{{"type", "import"}, {"entries", {entryJson}}},
        json{{"type", "replace"}, {"data", json::parse(serializeVault(emptyVault()))}}}) {
    EXPECT_EQ(page.refused("auth_dispatch", {{"action", action}}), "") << action["type"];
  }
  EXPECT_EQ(page.session().view()["entries"].size(), 3u);
  EXPECT_EQ(page.refused("auth_dispatch", {{"action", {{"type", "purge"}, {"id", ids.totp}}}}),
            "Move this account to Trash first");
}

// The page's view after a change, as the page makes it (ui/src/session/viewChange.ts).
json applied(const json& view, const json& change) {
  std::set<std::string> removed(change["removed"].begin(), change["removed"].end());
  std::map<std::string, json> touched;
  std::vector<std::string> added;
  for (const auto& e : change["entries"]) touched[e["id"]] = e;
  json entries = json::array();
  for (const auto& e : view["entries"]) {
    if (removed.contains(e["id"])) continue;
    const auto found = touched.find(e["id"]);
    entries.push_back(found != touched.end() ? found->second : e);
    if (found != touched.end()) touched.erase(found);
  }
  for (const auto& e : change["entries"]) {
    if (touched.contains(e["id"])) entries.push_back(e);
  }
  if (change.contains("ids")) {
    json ordered = json::array();
    for (const auto& id : change["ids"]) {
      for (const auto& e : entries) {
        if (e["id"] == id) ordered.push_back(e);
      }
    }
    entries = std::move(ordered);
  }
  return {{"version", 1},
          {"revision", change["revision"]},
          {"entries", std::move(entries)},
          {"prefs", change.contains("prefs") ? change["prefs"] : view["prefs"]}};
}

TEST(Commands, AChangeRepliesWithWhatItTouchedUnderTheNextRevision) {
  Page page;
  const auto ids = page.fill();
  const std::string link = "otpauth://totp/New:one?secret=" + std::string(kLinkSecret);
  struct Case {
    const char* what;
    std::function<json()> run;
    // The change's entries by id, "new" for an added one; none: those whose order changed.
    std::optional<std::vector<std::string>> touched;
    std::vector<std::string> removed;
    bool ids;
    bool prefs;
  };
  const std::vector<Case> cases{
      {"use",
       [&] {
         return page.ok("auth_dispatch",
                        {{"action", {{"type", "use"}, {"id", ids.totp}, {"at", 1e12}}}});
       },
       std::vector<std::string>{ids.totp},
       {},
       false,
       false},
      {"prefs",
       [&] {
         return page.ok("auth_dispatch",
                        {{"action", {{"type", "prefs"}, {"prefs", {{"theme", "dark"}}}}}});
       },
       std::vector<std::string>{},
       {},
       false,
       true},
      {"prefs unchanged",
       [&] {
         return page.ok("auth_dispatch",
                        {{"action", {{"type", "prefs"}, {"prefs", json::object()}}}});
       },
       std::vector<std::string>{},
       {},
       false,
       false},
      {"reorder",
       [&] {
         return page.ok(
             "auth_dispatch",
             {{"action", {{"type", "reorder"}, {"ids", {ids.hotp, ids.totp, ids.trash}}}}});
       },
       std::nullopt,
       {},
       false,
       true},
      {"purge",
       [&] {
         return page.ok("auth_dispatch", {{"action", {{"type", "purge"}, {"id", ids.trash}}}});
       },
       std::vector<std::string>{},
       {ids.trash},
       false,
       false},
      {"add",
       [&] {
         return page.ok("auth_save_entry",
                        Page::save("add", Page::form("Added", ""), "ONSWG4TFOQ2DKNRX"));
       },
       std::vector<std::string>{"new"},
       {},
       false,
       false},
      {"import",
       [&] {
         const json preview = page.ok("auth_import_preview", {{"text", link}});
         return page.ok("auth_import", {{"revision", preview["revision"]}});
       },
       std::vector<std::string>{"new"},
       {},
       false,
       false},
  };
  json view = page.ok("auth_view");
  for (const Case& c : cases) {
    const json change = c.run();
    ASSERT_TRUE(change.is_object()) << c.what;
    EXPECT_EQ(change["revision"], view["revision"].get<std::uint64_t>() + 1) << c.what;
    std::set<std::string> before;
    for (const auto& e : view["entries"]) before.insert(e["id"].get<std::string>());
    std::vector<std::string> touched;
    for (const auto& e : change["entries"]) {
      const std::string id = e["id"];
      touched.push_back(before.contains(id) ? id : "new");
      EXPECT_FALSE(e.contains("secret")) << c.what;
    }
    if (c.touched) {
      EXPECT_EQ(touched, *c.touched) << c.what;
    }
    // Only what changed: no entry comes back as it was.
    for (const auto& e : change["entries"]) {
      for (const auto& old : view["entries"]) EXPECT_NE(old, e) << c.what;
    }
    EXPECT_EQ(change["removed"].get<std::vector<std::string>>(), c.removed) << c.what;
    EXPECT_EQ(change.contains("ids"), c.ids) << c.what;
    EXPECT_EQ(change.contains("prefs"), c.prefs) << c.what;
    const json whole = page.ok("auth_view");
    EXPECT_EQ(applied(view, change), whole) << c.what;
    view = whole;
  }
  // A refused change changes no revision.
  (void)page.refused("auth_dispatch", {{"action", {{"type", "purge"}, {"id", ids.totp}}}});
  EXPECT_EQ(page.ok("auth_view")["revision"], view["revision"]);
}

TEST(ViewChange, NamesTheOrderOnlyWhenThePageCannotArriveAtIt) {
  VaultDocument before = emptyVault();
  for (const char* name : {"a", "b", "c"})
    before.entries.push_back(test::entry(name, std::string(kSecret)));
  VaultDocument swapped = before;
  std::swap(swapped.entries[0], swapped.entries[2]);
  const json change = viewChange(before, swapped, 9);
  EXPECT_EQ(change["entries"], json::array());
  ASSERT_TRUE(change.contains("ids"));
  EXPECT_EQ(change["ids"][0], before.entries[2].id);
  EXPECT_EQ(change["revision"], 9);

  VaultDocument grown = before;
  grown.entries.erase(grown.entries.begin());
  grown.entries.push_back(test::entry("d", std::string(kLinkSecret)));
  const json appended = viewChange(before, grown, 10);
  EXPECT_FALSE(appended.contains("ids"));
  EXPECT_EQ(appended["removed"], json::array({before.entries[0].id}));
  ASSERT_EQ(appended["entries"].size(), 1u);
  EXPECT_EQ(appended["entries"][0]["issuer"], "d");
}

TEST(Commands, LinkFieldsAndTransferCode) {
  Page page;
  const auto ids = page.fill();
  const json fields = page.ok(
      "auth_link_entry", {{"text", "otpauth://hotp/Acme:bo?secret=" + std::string(kLinkSecret) +
                                       "&counter=5&digits=8&issuer=Acme"}});
  EXPECT_EQ(fields, json({{"issuer", "Acme"},
                          {"account", "bo"},
                          {"secret", kLinkSecret},
                          {"type", "hotp"},
                          {"algorithm", "SHA1"},
                          {"digits", 8},
                          {"period", 30},
                          {"counter", 5}}));
  EXPECT_NE(page.refused("auth_link_entry", {{"text", "https://example.com"}}), "");

  const json qr = page.ok("auth_transfer_qr", {{"id", ids.totp}});
  EXPECT_EQ(qr["issuer"], "Example");
  EXPECT_EQ(qr["account"], "ada@example.com");
  const std::string png = qr["png"];
  ASSERT_TRUE(png.starts_with("data:image/png;base64,"));
  SecureBytes bytes;
  ASSERT_TRUE(base64::decode(png.substr(22), bytes));
  const auto text = readQrImage(bytes);
  EXPECT_NE(text.find(kSecret), std::string::npos);

  json longNote = Page::form(std::string(2040, 'x'), std::string(2040, 'y'));
  const std::string longId = page.add(longNote, "ONSWG4TFOQ2DKNRX");
  EXPECT_EQ(page.refused("auth_transfer_qr", {{"id", longId}}), "Could not create QR code");
}

TEST(Commands, QrImages) {
  Page page;
  for (const char* name : {"totp_transfer.png", "totp_white_on_black.png"}) {
    std::ifstream in(std::filesystem::path(QIRO_FIXTURES) / "qr" / name, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const qiro::test::Rgba rgba = qiro::test::decodePng(file);
    const auto expected = decodeQr(rgba.px, rgba.width, rgba.height);
    ASSERT_TRUE(expected) << name;
    EXPECT_EQ(page.ok("auth_qr_image", {{"data", base64::encode(file.data(), file.size())}}),
              *expected);
  }
  const std::string junk = "AAAA";
  EXPECT_EQ(page.refused("auth_qr_image", {{"data", junk}}), "Cannot read image");
  // Over the limit by the size the text stands for, before any of it is decoded.
  const std::string huge((kMaxImageFileBytes + 3) / 3 * 4, 'A');
  EXPECT_EQ(page.refused("auth_qr_image", {{"data", huge}}), "Image exceeds 15 MB");
}

// Two setup codes side by side on white, the right one first in the picture's rows.
qiro::test::Rgba twoCodes(const std::string& left, const std::string& right) {
  const qiro::test::Rgba a = qiro::test::decodePng(transferQrPng(left));
  const qiro::test::Rgba b = qiro::test::decodePng(transferQrPng(right));
  qiro::test::Rgba canvas = qiro::test::filled(a.width + b.width + 60, a.height + 40, 255);
  for (int y = 0; y < a.height; ++y) {
    std::copy_n(a.at(0, y), a.width * 4, canvas.at(20, y + 20));
    std::copy_n(b.at(0, y), b.width * 4, canvas.at(a.width + 40, y + 20));
  }
  return canvas;
}

std::shared_ptr<Picture> fileOf(std::vector<std::uint8_t> bytes) {
  auto picture = std::make_shared<Picture>();
  picture->load = [bytes = std::move(bytes)](Picture& p) {
    p.file.assign(bytes.begin(), bytes.end());
  };
  return picture;
}

TEST(Commands, ScreenAndClipboardPictures) {
  Page page;
  const std::string left = "otpauth://totp/Left:a?secret=ONSWG4TFOQ2DKNRX";
  const std::string right = "otpauth://totp/Right:b?secret=NBSWY3DPEB3W64TM";
  const qiro::test::Rgba canvas = twoCodes(left, right);
  const json both = json::array({left, right});

  // The screen as X11 keeps it (blue, green, red, unused), and as a portal's file.
  auto screen = std::make_shared<Picture>();
  for (std::size_t i = 0; i < canvas.px.size(); i += 4)
    screen->pixels.insert(screen->pixels.end(),
                          {canvas.px[i + 2], canvas.px[i + 1], canvas.px[i], 0});
  screen->layout = ScreenPixels{{}, canvas.width, canvas.height, canvas.width * 4};
  page.picture = screen;
  EXPECT_EQ(page.ok("auth_screen_qr"), both);
  page.picture = fileOf(qiro::test::encodePng(canvas));
  EXPECT_EQ(page.ok("auth_screen_qr"), both);

  const auto blank = qiro::test::encodePng(qiro::test::filled(300, 200, 255));
  page.picture = fileOf(blank);
  EXPECT_EQ(page.refused("auth_screen_qr"), "No readable QR code found");
  auto blankScreen = std::make_shared<Picture>();
  blankScreen->pixels.assign(std::size_t{300} * 200 * 4, 255);
  blankScreen->layout = ScreenPixels{{}, 300, 200, 300 * 4};
  page.picture = blankScreen;
  EXPECT_EQ(page.refused("auth_screen_qr"), "No readable QR code found");
  // The screen could not be read after all.
  auto gone = std::make_shared<Picture>();
  gone->load = [](Picture&) { throw UserError(qr_messages::kNoScreenCapture); };
  page.picture = gone;
  EXPECT_EQ(page.refused("auth_screen_qr"), "Screen capture is not available on this desktop.");

  // A pasted image reads like a chosen file: one code, the same messages.
  page.picture = fileOf(qiro::test::encodePng(qiro::test::decodePng(transferQrPng(left))));
  EXPECT_EQ(page.ok("auth_paste_qr"), left);
  page.picture = fileOf(blank);
  EXPECT_EQ(page.refused("auth_paste_qr"), "No readable QR code found");
  page.picture = fileOf({'G', 'I', 'F', '8', '9', 'a'});
  EXPECT_EQ(page.refused("auth_paste_qr"), "Cannot read image");
  page.picture = fileOf(std::vector<std::uint8_t>(kMaxImageFileBytes + 1, 0));
  EXPECT_EQ(page.refused("auth_paste_qr"), "Image exceeds 15 MB");
  // Without a fetched picture (a programming fault) the command fails without a message.
  EXPECT_EQ(page.refused("auth_paste_qr"), "");
}

TEST(Commands, ImportsExactlyTheLatestPreview) {
  Page page;
  const auto ids = page.fill();
  const std::string text = "otpauth://totp/New:one?secret=" + std::string(kLinkSecret) +
                           "\notpauth://totp/Dup:two?secret=" + std::string(kTrashSecret);
  const json first = page.ok("auth_import_preview", {{"text", text}});
  EXPECT_EQ(first["preview"],
            json({{"parsed", 2},
                  {"duplicates", 1},
                  {"accounts", {{{"issuer", "New"}, {"account", "one"}, {"type", "totp"}}}}}));
  const json second = page.ok("auth_import_preview", {{"text", text}});
  EXPECT_EQ(page.refused("auth_import", {{"revision", first["revision"]}}), "");
  EXPECT_EQ(page.entry(ids.totp)["issuer"], "Example");
  EXPECT_EQ(page.session().view()["entries"].size(), 3u);
  EXPECT_EQ(page.ok("auth_import", {{"revision", second["revision"]}})["entries"].size(), 1u);
  // Imported once: the draft is gone.
  EXPECT_EQ(page.refused("auth_import", {{"revision", second["revision"]}}), "");

  EXPECT_FALSE(
      page.refused("auth_import_preview", {{"text", "otpauth://totp/x?secret=1"}}).empty());
  EXPECT_EQ(page.ok("auth_import_preview", {{"text", " \n"}})["preview"]["parsed"], 0);

  // A lock wipes the draft: its revision imports nothing after the next unlock.
  const json kept =
      page.ok("auth_import_preview", {{"text", "otpauth://totp/L:l?secret=ONSWG4TFOQ2DKNRX"}});
  (void)page.ok("auth_lock");
  page.unlock();
  EXPECT_EQ(page.refused("auth_import", {{"revision", kept["revision"]}}), "");
}

// An encrypted export waits for its password in the core; the page gets only the prompt and
// then the same secret-free preview.
TEST(Commands, DecryptsAnEncryptedExportInTheCore) {
  Page page;
  (void)page.fill();
  std::ifstream in(std::filesystem::path(QIRO_FIXTURES) / "aegis_encrypted.json");
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  const json waiting = page.ok("auth_import_preview", {{"text", text}});
  EXPECT_EQ(
      waiting["preview"]["encrypted"],
      json({{"app", "Aegis"},
            {"prompt", "Aegis export, encrypted. Enter the password it was exported with."}}));
  EXPECT_EQ(waiting["preview"]["accounts"], json::array());
  EXPECT_EQ(
      page.refused("auth_import_decrypt", {{"revision", waiting["revision"]}, {"password", "x"}}),
      "Wrong password, or the export is damaged.");
  const json opened = page.ok("auth_import_decrypt", {{"revision", waiting["revision"]},
                                                      {"password", "Fixture p\u00e4ssword 1"}});
  EXPECT_EQ(opened["preview"]["parsed"], 4);
  EXPECT_FALSE(opened["preview"].contains("encrypted"));
  EXPECT_EQ(opened.dump().find("3JSFXIXSWLTZV6Z7MDHT4EAYOQBKPP7S"), std::string::npos);
  EXPECT_EQ(page.ok("auth_import", {{"revision", opened["revision"]}})["entries"].size(), 4u);

  // After a lock the export is gone: its revision opens nothing.
  const json again = page.ok("auth_import_preview", {{"text", text}});
  (void)page.ok("auth_lock");
  page.unlock();
  EXPECT_EQ(page.refused("auth_import_decrypt", {{"revision", again["revision"]},
                                                 {"password", "Fixture p\u00e4ssword 1"}}),
            "");
}

// A binary export the host read from the chosen file: the page previews it by its token and
// never holds its bytes; blank text or a lock forgets it, so the token is then plain text.
TEST(Commands, PreviewsAChosenBinaryBackupByItsToken) {
  Page page;
  (void)page.fill();
  std::ifstream in(std::filesystem::path(QIRO_FIXTURES) / "stratum_encrypted.authpro",
                   std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  const auto choose = [&] {
    auto chosen = fileOf({bytes.begin(), bytes.end()});
    chosen->name = "backup.authpro";
    page.picture = chosen;
    const json file = page.ok("auth_import_file");
    EXPECT_EQ(file["name"], "backup.authpro");
    EXPECT_EQ(file.dump().find("AUTHENTICATORPRO"), std::string::npos);
    return file["token"].get<std::string>();
  };
  const std::string prompt = "Stratum export, encrypted. Enter the password it was exported with.";

  const std::string token = choose();
  const json waiting = page.ok("auth_import_preview", {{"text", token}});
  EXPECT_EQ(waiting["preview"]["encrypted"]["prompt"], prompt);
  const json opened = page.ok("auth_import_decrypt", {{"revision", waiting["revision"]},
                                                      {"password", "Fixture p\u00e4ssword 1"}});
  EXPECT_EQ(opened["preview"]["parsed"], 4);
  EXPECT_EQ(opened["preview"]["accounts"].size(), 4u);

  (void)page.ok("auth_import_preview", {{"text", " "}});
  EXPECT_NE(page.refused("auth_import_preview", {{"text", token}}), prompt);

  const std::string again = choose();
  EXPECT_NE(again, token);
  (void)page.ok("auth_lock");
  page.unlock();
  EXPECT_NE(page.refused("auth_import_preview", {{"text", again}}), prompt);

  // Chosen while locked: not kept.
  (void)page.ok("auth_lock");
  auto locked = fileOf({bytes.begin(), bytes.end()});
  page.picture = locked;
  (void)page.refused("auth_import_file");
  page.unlock();
}

TEST(Commands, BackupRestorePassphraseAndExportWriteFilesOnly) {
  Page page;
  (void)page.fill();
  const json backup = page.ok("auth_backup", {{"passphrase", "a separate backup passphrase"}});
  const auto backupPath = page.dir() / "Downloads" / backup["name"].get<std::string>();
  ASSERT_TRUE(std::filesystem::exists(backupPath));
  EXPECT_EQ(page.refused("auth_backup", {{"passphrase", "short"}}),
            "Use a passphrase of 14–1024 characters");

  const json exported = page.ok("auth_export", {{"format", "csv"}});
  EXPECT_EQ(exported["name"], "qiro-auth-UNENCRYPTED.csv");
  std::ifstream csv(page.dir() / "Downloads" / "qiro-auth-UNENCRYPTED.csv");
  std::stringstream content;
  content << csv.rdbuf();
  EXPECT_NE(content.str().find(kSecret), std::string::npos);

  (void)page.ok("auth_dispatch", {{"action", {{"type", "prefs"}, {"prefs", {{"theme", "dark"}}}}}});
  std::ifstream in(backupPath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(
      page.refused("auth_restore", {{"text", text.str()}, {"passphrase", "wrong passphrase here"}}),
      "Could not restore");
  const json restored = page.ok(
      "auth_restore", {{"text", text.str()}, {"passphrase", "a separate backup passphrase"}});
  EXPECT_EQ(restored["view"]["prefs"]["theme"], "light");
  EXPECT_EQ(restored["view"]["entries"].size(), 3u);
  EXPECT_TRUE(restored["view"]["revision"].is_number_unsigned());
  EXPECT_TRUE(std::filesystem::exists(page.dir() / "Downloads" /
                                      restored["safetyCopy"].get<std::string>()));

  EXPECT_EQ(page.refused("auth_change_passphrase",
                         {{"passphrase", "one new passphrase"}, {"confirmation", "another one"}}),
            "Passphrases do not match");
  EXPECT_EQ(page.ok("auth_change_passphrase",
                    {{"passphrase", "one new passphrase"}, {"confirmation", "one new passphrase"}}),
            nullptr);
}

// Both ways out for other apps: the Aegis file is written to the download folder and opens
// with its passphrase; the Google codes are images whose links hold every account that fits.
TEST(Commands, EncryptedExportAndTransferCodesLeaveOnlyFilesAndImages) {
  Page page;
  (void)page.fill();
  EXPECT_EQ(page.refused("auth_export_encrypted", {{"format", "aegis"}, {"passphrase", "short"}}),
            "Use a passphrase of 14–1024 characters");
  const json written = page.ok("auth_export_encrypted",
                               {{"format", "aegis"}, {"passphrase", "an export passphrase"}});
  const std::string name = written["name"];
  EXPECT_TRUE(name.starts_with("qiro-auth-aegis-") && name.ends_with(".json")) << name;
  std::ifstream in(page.dir() / "Downloads" / name);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find(kSecret), std::string::npos);
  EXPECT_EQ(parseImport(text.str(), "an export passphrase").size(), 2u);  // not the Trash

  const json batch = page.ok("auth_transfer_batch");
  EXPECT_EQ(batch.dump().find(kSecret), std::string::npos);
  ASSERT_EQ(batch["codes"].size(), 1u);
  const std::string png = batch["codes"][0];
  ASSERT_TRUE(png.starts_with("data:image/png;base64,"));
  SecureBytes bytes;
  ASSERT_TRUE(base64::decode(std::string_view(png).substr(22), bytes));
  const std::string link = readQrImage(bytes);
  EXPECT_TRUE(link.starts_with("otpauth-migration://offline?data=")) << link;
  EXPECT_EQ(parseImport(link).size() + batch["excluded"].size(), 2u);  // the Trash stays behind
}

TEST(Commands, ClockSaysSynchronisedOrUnknown) {
  Page page;
  const json reply = page.ok("auth_clock");
  ASSERT_TRUE(reply.contains("synchronized"));
  EXPECT_TRUE(reply["synchronized"].is_boolean() || reply["synchronized"].is_null());
}

}  // namespace
}  // namespace qiro::host
