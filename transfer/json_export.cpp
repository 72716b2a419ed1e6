#include "transfer/json_export.h"

#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/text.h"
#include "base/user_error.h"
#include "otp/base32.h"
#include "transfer/export_record.h"
#include "transfer/import.h"
#include "transfer/import/encrypted.h"
#include "transfer/import/freeotp.h"
#include "transfer/import/records.h"
#include "transfer/import/stratum.h"
#include "transfer/import_entry.h"
#include "vault/entry_link.h"
#include "vault/field_rules.h"

namespace qiro {
namespace {

using import_records::kNoSecret;
using import_records::refuseField;
using import_records::refuseRecord;
using ValueKind = RecordValue::Kind;

bool isSet(const RecordValue* v) { return v != nullptr && v->set(); }

// A value of one record together with the name the user sees in messages.
struct Field {
  const RecordValue* value = nullptr;
  std::string name;
};

class RecordReader {
 public:
  RecordReader(std::size_t position, const ExportRecord& record, const RecordMembers& otp,
               std::string otpName)
      : position_(position), record_(record), otp_(otp), otpName_(std::move(otpName)) {}

  Field own(std::string_view name) const { return {record_.own.find(name), std::string(name)}; }
  Field otp(std::string_view name) const {
    return {otp_.find(name),
            otpName_.empty() ? std::string(name) : otpName_ + "." + std::string(name)};
  }

  static const Field* firstSet(std::initializer_list<const Field*> fields) {
    for (const Field* f : fields) {
      if (isSet(f->value)) return f;
    }
    return nullptr;
  }

  [[noreturn]] void refuse(const Field& field, std::string_view expected) const {
    refuseField(position_, field.name, expected);
  }

  std::string text(const Field& field) const {
    if (field.value->kind != ValueKind::Text) refuse(field, "text");
    return {field.value->text.data(), field.value->text.size()};
  }

  // A JSON number as it is, or number text read as links read numbers (NaN when the text
  // is not a number, which the entry's own checks then refuse by name).
  double number(const Field& field) const {
    if (field.value->kind == ValueKind::Number) return field.value->number;
    if (field.value->kind == ValueKind::Text) {
      const WipingString& t = field.value->text;
      return readLinkNumber({t.data(), t.size()}).value_or(std::nan(""));
    }
    refuse(field, "a number");
  }

 private:
  std::size_t position_;
  const ExportRecord& record_;
  const RecordMembers& otp_;
  std::string otpName_;
};

enum class Kind { List, Bitwarden, Aegis, TwoFas, LastPass, Stratum, FreeOtp };

// A new entry's value of a field, as the field-rule table holds it.
template <class T>
T freshValue(std::string_view field) {
  return entryStart().*std::get<T Entry::*>(entryRule(field).member);
}

Entry readRecord(Kind kind, std::size_t position, const ExportRecord& record) {
  if (record.self.kind != ValueKind::Object) refuseRecord(position);
  const char* otpName = kind == Kind::Aegis ? "info" : kind == Kind::TwoFas ? "otp" : "";
  const RecordMembers& otpMembers = *otpName ? record.codeMembers(otpName) : record.own;
  const RecordValue* otpRecord = *otpName ? record.own.find(otpName) : &record.self;
  RecordReader r(position, record, otpMembers, otpName);

  for (const char* linkName : {"otpauth", "uri"}) {
    const Field link = r.own(linkName);
    if (isSet(link.value)) return entryFromLink(r.text(link));
  }

  const Field ownSecret = r.own("secret");
  const Field otpSecret = r.otp("secret");
  if (!isSet(otpRecord)) throw UserError(kNoSecret);
  if (*otpName && otpRecord->kind != ValueKind::Object) r.refuse({otpRecord, otpName}, "an object");
  const Field* secret = RecordReader::firstSet({&ownSecret, &otpSecret});
  if (secret == nullptr) throw UserError(kNoSecret);

  import_records::WipedPartial wiped;
  PartialEntry& partial = wiped.partial;

  // Raivo keeps the type in `kind`; list records read it after the usual names.
  const Field type = r.own("type"), tokenType = r.otp("tokenType"), kindField = r.own("kind");
  const Field* typeValue = kind == Kind::List
                               ? RecordReader::firstSet({&type, &tokenType, &kindField})
                               : RecordReader::firstSet({&type, &tokenType});
  const std::string typeText = typeValue ? lowerCaseFull(r.text(*typeValue))
                                         : std::string(toString(freshValue<EntryType>("type")));
  const auto entryType = entryTypeFromString(typeText);
  if (!entryType) throw UserError("Unsupported token type: " + typeText);
  partial.type = *entryType;

  // Aegis keeps the account name in `name`: it is never the issuer there.
  const Field originalIssuer = r.own("originalIssuerName"), issuerName = r.own("issuerName"),
              ownIssuer = r.own("issuer"), otpIssuer = r.otp("issuer"), name = r.own("name");
  const Field* issuer =
      kind == Kind::Aegis
          ? RecordReader::firstSet({&originalIssuer, &issuerName, &ownIssuer, &otpIssuer})
          : RecordReader::firstSet({&originalIssuer, &issuerName, &ownIssuer, &otpIssuer, &name});
  partial.issuer = issuer ? r.text(*issuer) : std::string();

  const Field originalUser = r.own("originalUserName"), userName = r.own("userName"),
              accountName = r.own("accountName"), ownAccount = r.own("account"),
              otpAccount = r.otp("account"), label = r.otp("label");
  const Field* account =
      kind == Kind::Aegis ? RecordReader::firstSet({&name, &originalUser, &userName, &accountName,
                                                    &ownAccount, &otpAccount, &label})
                          : RecordReader::firstSet({&originalUser, &userName, &accountName,
                                                    &ownAccount, &otpAccount, &label});
  partial.account = account ? r.text(*account) : std::string();

  {
    std::string secretText = r.text(*secret);
    const ScopedWipe wipeSecret(secretText);
    partial.secret = canonicalSecret(secretText);
  }

  const Field algo = r.otp("algo"), algorithm = r.otp("algorithm");
  std::optional<EntryAlgorithm> entryAlgorithm = freshValue<EntryAlgorithm>("algorithm");
  if (const Field* a = RecordReader::firstSet({&algo, &algorithm})) {
    std::string algorithmText;
    for (char c : upperCaseFull(r.text(*a))) {
      if (c != '-') algorithmText.push_back(c);
    }
    entryAlgorithm = entryAlgorithmFromString(algorithmText);
  }

  const Field digits = r.otp("digits");
  partial.digits = isSet(digits.value) ? r.number(digits) : freshValue<int>("digits");

  // Raivo keeps the period in `timer`.
  const Field period = r.otp("period"), timeStep = r.own("timeStep"), timer = r.own("timer");
  const Field* periodValue = kind == Kind::List
                                 ? RecordReader::firstSet({&period, &timeStep, &timer})
                                 : RecordReader::firstSet({&period, &timeStep});
  partial.period = periodValue ? r.number(*periodValue) : freshValue<int>("period");

  const Field counter = r.otp("counter");
  partial.counter = isSet(counter.value) ? r.number(counter)
                                         : static_cast<double>(freshValue<std::int64_t>("counter"));

  // Aegis keeps the bookmark in `favorite`.
  const Field isFavorite = r.own("isFavorite"), favorite = r.own("favorite");
  partial.favorite = kind == Kind::Aegis ? isSet(favorite.value) || isSet(isFavorite.value)
                                         : isSet(isFavorite.value);

  const Field note = r.own("note");
  partial.note = isSet(note.value) ? r.text(note) : std::string();

  const RecordValue* tags = record.own.find("tags");
  auto& tagList = partial.tags.emplace();
  if (tags != nullptr && tags->kind == ValueKind::List) {
    tagList.reserve(record.tags.size());
    for (const WipingString& tag : record.tags) tagList.emplace_back(tag.data(), tag.size());
  }

  if (entryAlgorithm) {
    partial.algorithm = *entryAlgorithm;
    return makeEntryWithTags(partial, record.tagOverflow);
  }
  // An algorithm no entry has: refused in the words and the place of the entry's own checks.
  const ValidationIssue unknown{"algorithm", "algorithm " + entryRule("algorithm").broken};
  return makeEntryWithTags(partial, record.tagOverflow, &unknown);
}

// A Bitwarden item: its login's `totp` holds a link or a bare setup key.
std::optional<Entry> readBitwardenItem(std::size_t position, const ExportRecord& item) {
  const auto refuse = [&](std::string_view field, std::string_view expected) {
    refuseField(position, field, expected);
  };
  if (item.self.kind != ValueKind::Object) refuseRecord(position);
  const RecordValue* login = item.own.find("login");
  if (login == nullptr || login->kind == ValueKind::Null) return std::nullopt;
  if (login->kind != ValueKind::Object) refuse("login", "an object");
  const RecordMembers& loginMembers = item.codeMembers("login");
  const RecordValue* totp = loginMembers.find("totp");
  if (!isSet(totp)) return std::nullopt;
  if (totp->kind != ValueKind::Text) refuse("login.totp", "text");

  const auto textIfSet = [&](const RecordValue* v, std::string_view field) -> std::string {
    if (!isSet(v)) return {};
    if (v->kind != ValueKind::Text) refuse(field, "text");
    return {v->text.data(), v->text.size()};
  };
  ImportedNames names;
  names.issuer = textIfSet(item.own.find("name"), "name");
  names.account = textIfSet(loginMembers.find("username"), "login.username");
  names.favorite = isSet(item.own.find("favorite"));
  names.note = textIfSet(item.own.find("notes"), "notes");
  return importedEntry({totp->text.data(), totp->text.size()}, names);
}

// What must be known of the whole document before any record is read: whether it is JSON
// at all, whether it is encrypted, and which list holds the records. Found in one pass that
// builds nothing. A member given twice counts with its last value, as in a tree.
class ExportSurvey final : public RecordListChooser {
 public:
  enum class Type { None, Null, Flag, Number, Text, List, Object };

  // The records' list: its kind and its ordinal among the lists of the text.
  struct Records {
    Kind kind;
    std::size_t list;
  };

  void null() override { begin(Type::Null, false); }
  void boolean(bool v) override { begin(Type::Flag, v); }
  void number(std::string_view text, bool integer) override {
    begin(Type::Number, jsonNumberValue(text, integer) != 0);
  }
  void text(std::string_view v) override { begin(Type::Text, !v.empty()); }
  void key(std::string_view k) override {
    if (depth_ == 1) {
      topKey_ = Top::Other;
      innerKey_ = false;
      for (std::size_t i = 0; i < kTopNames.size(); ++i) {
        if (k == kTopNames[i]) topKey_ = static_cast<Top>(i);
      }
    } else if (depth_ == 2) {
      innerKey_ = (open_ == Top::Header && k == "slots") || (open_ == Top::Db && k == "entries");
    }
  }
  void beginObject() override {
    begin(Type::Object, true);
    ++depth_;
  }
  void beginArray() override {
    begin(Type::List, true);
    ++depth_;
  }
  void endObject() override { end(); }
  void endArray() override { end(); }

  // The first list to open where records may stand is read as they are while the survey goes
  // on; most texts have no other, so they are read once.
  bool takesList() override {
    std::optional<Kind> kind;
    if (depth_ == 1) {
      kind = Kind::List;
    } else if (depth_ == 2 && root_.type == Type::Object) {
      for (const auto& [top, listKind] : kListKinds) {
        if (topKey_ == top) kind = listKind;
      }
    } else if (depth_ == 3 && open_ == Top::Db && innerKey_) {
      kind = Kind::Aegis;
    }
    if (kind) taken_ = Records{*kind, lists_ - 1};
    return kind.has_value();
  }

  // The list taken, if any.
  [[nodiscard]] const std::optional<Records>& taken() const { return taken_; }

  // Throws the messages a whole tree would have been refused with.
  [[nodiscard]] Records records() const {
    if (root_.type == Type::Object) {
      if (aegisEncrypted()) throw EncryptedExport(EncryptedFormat::Aegis);
      if (bitwardenPasswordProtected()) throw EncryptedExport(EncryptedFormat::Bitwarden);
      if (top(Top::EncryptedData).set && top(Top::KdfParams).type == Type::Object) {
        throw EncryptedExport(EncryptedFormat::Ente);
      }
    }
    if (root_.type == Type::Object && encrypted()) {
      throw UserError("Decrypt this provider export in its original app before importing");
    }
    if (root_.type == Type::List) return {Kind::List, root_.list};
    if (root_.type == Type::Object) {
      if (isList(Top::Items)) return {Kind::Bitwarden, top(Top::Items).list};
      if (top(Top::Db).type == Type::Object && dbEntries_.type == Type::List) {
        return {Kind::Aegis, dbEntries_.list};
      }
      for (const auto& [member, kind] : kListKinds) {
        if (isList(member)) return {kind, top(member).list};
      }
    }
    throw UserError("Unrecognized export format");
  }

 private:
  // The members of the top object looked at, in the order of kTopNames.
  enum class Top {
    Encrypted,
    PasswordProtected,
    ServicesEncrypted,
    EncryptedData,
    KdfParams,
    Header,
    Db,
    Items,
    Services,
    Accounts,
    Authenticators,
    Tokens,
    Other
  };
  static constexpr std::array<std::string_view, 12> kTopNames = {"encrypted",
                                                                 "passwordProtected",
                                                                 "servicesEncrypted",
                                                                 "encryptedData",
                                                                 "kdfParams",
                                                                 "header",
                                                                 "db",
                                                                 "items",
                                                                 "services",
                                                                 "accounts",
                                                                 "Authenticators",
                                                                 "tokens"};

  // The top members whose list holds the records of a kind.
  static constexpr std::array<std::pair<Top, Kind>, 5> kListKinds = {{
      {Top::Items, Kind::Bitwarden},
      {Top::Services, Kind::TwoFas},
      {Top::Accounts, Kind::LastPass},
      {Top::Authenticators, Kind::Stratum},
      {Top::Tokens, Kind::FreeOtp},
  }};

  // The last value seen in one place.
  struct Seen {
    Type type = Type::None;
    bool set = false;      // present and not null, false, 0 or empty text
    bool hasItem = false;  // a list with at least one item
    std::size_t list = 0;  // a list's ordinal
  };

  const Seen& top(Top member) const { return top_[static_cast<std::size_t>(member)]; }
  bool isList(Top member) const { return top(member).type == Type::List; }

  bool aegisEncrypted() const {
    return (headerSlots_.type == Type::List && headerSlots_.hasItem) ||
           (top(Top::Db).type == Type::Text && top(Top::Db).set);
  }

  bool isTrue(Top member) const { return top(member).type == Type::Flag && top(member).set; }

  bool bitwardenPasswordProtected() const {
    return isTrue(Top::Encrypted) && isTrue(Top::PasswordProtected);
  }

  bool encrypted() const {
    return isTrue(Top::Encrypted) || top(Top::ServicesEncrypted).set || top(Top::EncryptedData).set;
  }

  // A value starts at depth_ (the number of open objects and lists around it).
  void begin(Type type, bool set) {
    if (depth_ == 3 && slotsOpen_) headerSlots_.hasItem = true;
    Seen* seen = nullptr;
    if (depth_ == 0) {
      seen = &root_;
    } else if (depth_ == 1 && root_.type == Type::Object) {
      if (topKey_ != Top::Other) seen = &top_[static_cast<std::size_t>(topKey_)];
      // A later "header" or "db" replaces the earlier one with everything in it.
      if (topKey_ == Top::Header) headerSlots_ = {};
      if (topKey_ == Top::Db) dbEntries_ = {};
      open_ = type == Type::Object ? topKey_ : Top::Other;
    } else if (depth_ == 2 && innerKey_) {
      seen = open_ == Top::Header ? &headerSlots_ : &dbEntries_;
      slotsOpen_ = seen == &headerSlots_ && type == Type::List;
    }
    if (seen != nullptr) *seen = {type, set, false, lists_};
    if (type == Type::List) ++lists_;
  }

  void end() {
    if (depth_ == 3) slotsOpen_ = false;
    --depth_;
  }

  std::size_t depth_ = 0;
  std::size_t lists_ = 0;
  Seen root_;
  std::array<Seen, kTopNames.size()> top_;
  Seen headerSlots_;  // header.slots
  Seen dbEntries_;    // db.entries
  Top topKey_ = Top::Other;
  Top open_ = Top::Other;  // the top member whose object is open
  std::optional<Records> taken_;
  bool innerKey_ = false;  // the key just read inside it is the one looked at
  bool slotsOpen_ = false;
};

// A Bitwarden item without a code is skipped; every other record is an entry or refused.
std::optional<Entry> readAnyRecord(Kind kind, std::size_t position, const ExportRecord& record) {
  if (kind == Kind::Bitwarden) return readBitwardenItem(position, record);
  if (kind == Kind::Stratum) return stratum::readAuthenticator(position, record);
  if (kind == Kind::FreeOtp) return freeotp::readToken(position, record);
  return readRecord(kind, position, record);
}

}  // namespace

std::optional<std::vector<Entry>> readJsonExport(std::string_view text) {
  std::vector<Entry> entries;
  const WipeOnFailure wipe(entries);
  std::size_t position = 0;
  Kind kind = Kind::List;
  // A refusal waits for the whole text: a text that is not JSON, or is encrypted, is refused
  // as that, whatever its records hold. Past the bound of accounts nothing more is built.
  std::exception_ptr refused;
  const std::function<void(const ExportRecord&)> read = [&](const ExportRecord& record) {
    if (refused) return;
    try {
      auto entry = readAnyRecord(kind, ++position, record);
      if (!entry) return;
      if (entries.size() == kMaxExportAccounts) {
        wipeEntry(*entry);
        throw UserError("Too many accounts");
      }
      entries.push_back(std::move(*entry));
    } catch (...) {
      refused = std::current_exception();
    }
  };

  ExportSurvey survey;
  try {
    readExportRecords(text, survey, [&](const ExportRecord& record) {
      kind = survey.taken()->kind;
      read(record);
    });
  } catch (const JsonTextError& error) {
    if (error.fault == JsonTextError::Fault::TooDeep) throw UserError(import_messages::kTooDeep);
    return std::nullopt;
  }
  const ExportSurvey::Records records = survey.records();
  if (!survey.taken() || survey.taken()->list != records.list) {
    // Another list holds the records: read again, that list alone.
    for (Entry& e : entries) wipeEntry(e);
    entries.clear();
    refused = nullptr;
    position = 0;
    kind = records.kind;
    readExportRecords(text, records.list, read);
  }
  if (refused) std::rethrow_exception(refused);
  if (entries.empty()) throw UserError("No supported authenticator accounts found");
  return entries;
}

}  // namespace qiro
