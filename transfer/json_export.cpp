#include "transfer/json_export.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "otp/base32.h"
#include "vault/entry_link.h"
#include "base/text.h"
#include "base/user_error.h"
#include "transfer/export_record.h"
#include "transfer/import.h"
#include "transfer/import_entry.h"
#include "transfer/import/encrypted.h"
#include "transfer/import/freeotp.h"
#include "transfer/import/stratum.h"
#include "base/json_input.h"
#include "base/json_sax.h"
#include "base/secure_json.h"

namespace qiro {
namespace {

constexpr const char* kNoSecret = "An imported entry has no secret";

[[noreturn]] void refuseField(std::size_t position, std::string_view field,
                              std::string_view expected) {
  throw UserError("Imported account " + std::to_string(position) + ": " + std::string(field) +
                  " must be " + std::string(expected));
}

[[noreturn]] void refuseRecord(std::size_t position) {
  throw UserError("Imported account " + std::to_string(position) + " must be an object");
}

// Present and not null, false, 0, NaN or empty text.
template <class J>
bool isSet(const J* v) {
  if (v == nullptr || v->is_null()) return false;
  if (v->is_boolean()) return v->template get<bool>();
  if (v->is_number()) {
    const double d = v->template get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v->is_string()) return !jsonText(*v).empty();
  return true;
}

template <class J>
const J* member(const J* object, std::string_view name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(typename J::string_t(name.data(), name.size()));
  return it == object->end() ? nullptr : &*it;
}

// A value of one record together with the name the user sees in messages.
template <class J>
struct Field {
  const J* value = nullptr;
  std::string name;
};

template <class J>
class RecordReader {
 public:
  using Field = qiro::Field<J>;
  RecordReader(std::size_t position, const J& record, const J* otp, std::string otpName)
      : position_(position), record_(record), otp_(otp), otpName_(std::move(otpName)) {}

  Field own(std::string_view name) const { return {member(&record_, name), std::string(name)}; }
  Field otp(std::string_view name) const {
    return {member(otp_, name), otpName_.empty() ? std::string(name)
                                                 : otpName_ + "." + std::string(name)};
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
    if (!field.value->is_string()) refuse(field, "text");
    return std::string(jsonText(*field.value));
  }

  // A JSON number as it is, or number text read as links read numbers (NaN when the text
  // is not a number, which the entry's own checks then refuse by name).
  double number(const Field& field) const {
    if (field.value->is_number()) return field.value->template get<double>();
    if (field.value->is_string()) {
      return readLinkNumber(jsonText(*field.value)).value_or(std::nan(""));
    }
    refuse(field, "a number");
  }

 private:
  std::size_t position_;
  const J& record_;
  const J* otp_;
  std::string otpName_;
};

enum class Kind { List, Bitwarden, Aegis, TwoFas, LastPass, Stratum, FreeOtp };

template <class J>
Entry readRecord(Kind kind, std::size_t position, const J& record, const TagOverflow& overflow) {
  using Field = Field<J>;
  if (!record.is_object()) refuseRecord(position);
  const char* otpName = kind == Kind::Aegis ? "info" : kind == Kind::TwoFas ? "otp" : "";
  const J* otpRecord = *otpName ? member(&record, otpName) : &record;
  RecordReader<J> r(position, record, otpRecord, otpName);

  for (const char* linkName : {"otpauth", "uri"}) {
    const Field link = r.own(linkName);
    if (isSet(link.value)) return entryFromLink(r.text(link));
  }

  const Field ownSecret = r.own("secret");
  const Field otpSecret = r.otp("secret");
  if (!isSet(otpRecord)) throw UserError(kNoSecret);
  if (*otpName && !otpRecord->is_object()) {
    r.refuse({otpRecord, otpName}, "an object");
  }
  const Field* secret = RecordReader<J>::firstSet({&ownSecret, &otpSecret});
  if (secret == nullptr) throw UserError(kNoSecret);

  nlohmann::json partial = nlohmann::json::object();
  // The partial entry carries the setup key: wiped however the record ends.
  struct Wipe {
    nlohmann::json& partial;
    ~Wipe() { wipeJson(partial); }
  } wipe{partial};

  // Raivo keeps the type in `kind`; list records read it after the usual names.
  const Field type = r.own("type"), tokenType = r.otp("tokenType"), kindField = r.own("kind");
  const Field* typeValue = kind == Kind::List
                               ? RecordReader<J>::firstSet({&type, &tokenType, &kindField})
                               : RecordReader<J>::firstSet({&type, &tokenType});
  const std::string typeText = typeValue ? lowerCaseFull(r.text(*typeValue)) : "totp";
  if (!entryTypeFromString(typeText)) throw UserError("Unsupported token type: " + typeText);
  partial["type"] = typeText;

  // Aegis keeps the account name in `name`: it is never the issuer there.
  const Field originalIssuer = r.own("originalIssuerName"), issuerName = r.own("issuerName"),
              ownIssuer = r.own("issuer"), otpIssuer = r.otp("issuer"), name = r.own("name");
  const Field* issuer =
      kind == Kind::Aegis
          ? RecordReader<J>::firstSet({&originalIssuer, &issuerName, &ownIssuer, &otpIssuer})
          : RecordReader<J>::firstSet({&originalIssuer, &issuerName, &ownIssuer, &otpIssuer, &name});
  partial["issuer"] = issuer ? r.text(*issuer) : "";

  const Field originalUser = r.own("originalUserName"), userName = r.own("userName"),
              accountName = r.own("accountName"), ownAccount = r.own("account"),
              otpAccount = r.otp("account"), label = r.otp("label");
  const Field* account =
      kind == Kind::Aegis
          ? RecordReader<J>::firstSet({&name, &originalUser, &userName, &accountName, &ownAccount,
                                    &otpAccount, &label})
          : RecordReader<J>::firstSet(
                {&originalUser, &userName, &accountName, &ownAccount, &otpAccount, &label});
  partial["account"] = account ? r.text(*account) : "";

  partial["secret"] = canonicalSecret(r.text(*secret));

  const Field algo = r.otp("algo"), algorithm = r.otp("algorithm");
  std::string algorithmText = "SHA1";
  if (const Field* a = RecordReader<J>::firstSet({&algo, &algorithm})) {
    algorithmText.clear();
    for (char c : upperCaseFull(r.text(*a))) {
      if (c != '-') algorithmText.push_back(c);
    }
  }
  partial["algorithm"] = algorithmText;

  const Field digits = r.otp("digits");
  partial["digits"] = isSet(digits.value) ? r.number(digits) : 6.0;

  // Raivo keeps the period in `timer`.
  const Field period = r.otp("period"), timeStep = r.own("timeStep"), timer = r.own("timer");
  const Field* periodValue = kind == Kind::List
                                 ? RecordReader<J>::firstSet({&period, &timeStep, &timer})
                                 : RecordReader<J>::firstSet({&period, &timeStep});
  partial["period"] = periodValue ? r.number(*periodValue) : 30.0;

  const Field counter = r.otp("counter");
  partial["counter"] = isSet(counter.value) ? r.number(counter) : 0.0;

  // Aegis keeps the bookmark in `favorite`.
  const Field isFavorite = r.own("isFavorite"), favorite = r.own("favorite");
  partial["favorite"] = kind == Kind::Aegis ? isSet(favorite.value) || isSet(isFavorite.value)
                                            : isSet(isFavorite.value);

  const Field note = r.own("note");
  partial["note"] = isSet(note.value) ? r.text(note) : "";

  const Field tags = r.own("tags");
  partial["tags"] = tags.value != nullptr && tags.value->is_array() ? nlohmann::json(*tags.value)
                                                                    : nlohmann::json::array();

  return makeEntryWithTags(partial, overflow);
}

// A Bitwarden item: its login's `totp` holds a link or a bare setup key.
template <class J>
std::optional<Entry> readBitwardenItem(std::size_t position, const J& item) {
  const auto refuse = [&](std::string_view field, std::string_view expected) {
    refuseField(position, field, expected);
  };
  if (!item.is_object()) refuseRecord(position);
  const J* login = member(&item, "login");
  if (login == nullptr || login->is_null()) return std::nullopt;
  if (!login->is_object()) refuse("login", "an object");
  const J* totp = member(login, "totp");
  if (!isSet(totp)) return std::nullopt;
  if (!totp->is_string()) refuse("login.totp", "text");

  const auto textIfSet = [&](const J* v, std::string_view field) -> std::string {
    if (!isSet(v)) return {};
    if (!v->is_string()) refuse(field, "text");
    return std::string(jsonText(*v));
  };
  ImportedNames names;
  names.issuer = textIfSet(member(&item, "name"), "name");
  names.account = textIfSet(member(login, "username"), "login.username");
  names.favorite = isSet(member(&item, "favorite"));
  names.note = textIfSet(member(&item, "notes"), "notes");
  return completeImported(entryFromCodeValue(jsonText(*totp)), names);
}

// What must be known of the whole document before any record is read: whether it is JSON
// at all, whether it is encrypted, and which list holds the records. Found in one pass that
// builds nothing. A member given twice counts with its last value, as in a tree.
class ExportSurvey {
 public:
  using J = WipingJson;
  using Type = J::value_t;

  // The records' list: its kind and its ordinal among the lists of the text.
  struct Records {
    Kind kind;
    std::size_t list;
  };

  bool null() { return begin(Type::null, false); }
  bool boolean(bool v) { return begin(Type::boolean, v); }
  bool number_integer(J::number_integer_t v) { return begin(Type::number_integer, v != 0); }
  bool number_unsigned(J::number_unsigned_t v) { return begin(Type::number_unsigned, v != 0); }
  template <class Text>
  bool number_float(J::number_float_t v, const Text& /*text*/) {
    return begin(Type::number_float, v != 0 && !std::isnan(v));
  }
  bool string(J::string_t& v) { return begin(Type::string, !v.empty()); }
  bool binary(J::binary_t& /*v*/) { return begin(Type::binary, true); }
  bool key(J::string_t& name) {
    const std::string_view k(name.data(), name.size());
    if (depth_ == 1) {
      topKey_ = Top::Other;
      innerKey_ = false;
      for (std::size_t i = 0; i < kTopNames.size(); ++i) {
        if (k == kTopNames[i]) topKey_ = static_cast<Top>(i);
      }
    } else if (depth_ == 2) {
      innerKey_ = (open_ == Top::Header && k == "slots") || (open_ == Top::Db && k == "entries");
    }
    return true;
  }
  bool start_object(std::size_t /*size*/) { return begin(Type::object, true) && deeper(); }
  bool start_array(std::size_t /*size*/) { return begin(Type::array, true) && deeper(); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Exception& /*error*/) {
    return false;
  }

  [[nodiscard]] bool tooDeep() const { return tooDeep_; }

  // Throws the messages a whole tree would have been refused with.
  [[nodiscard]] Records records() const {
    if (root_.type == Type::object) {
      if (aegisEncrypted()) throw EncryptedExport(EncryptedFormat::Aegis);
      if (bitwardenPasswordProtected()) throw EncryptedExport(EncryptedFormat::Bitwarden);
      if (top(Top::EncryptedData).set && top(Top::KdfParams).type == Type::object) {
        throw EncryptedExport(EncryptedFormat::Ente);
      }
    }
    if (root_.type == Type::object && encrypted()) {
      throw UserError("Decrypt this provider export in its original app before importing");
    }
    if (root_.type == Type::array) return {Kind::List, root_.list};
    if (root_.type == Type::object) {
      if (isList(Top::Items)) return {Kind::Bitwarden, top(Top::Items).list};
      if (top(Top::Db).type == Type::object && dbEntries_.type == Type::array) {
        return {Kind::Aegis, dbEntries_.list};
      }
      if (isList(Top::Services)) return {Kind::TwoFas, top(Top::Services).list};
      if (isList(Top::Accounts)) return {Kind::LastPass, top(Top::Accounts).list};
      if (isList(Top::Authenticators)) return {Kind::Stratum, top(Top::Authenticators).list};
      if (isList(Top::Tokens)) return {Kind::FreeOtp, top(Top::Tokens).list};
    }
    throw UserError("Unrecognized export format");
  }

 private:
  // The members of the top object looked at, in the order of kTopNames.
  enum class Top { Encrypted, PasswordProtected, ServicesEncrypted, EncryptedData, KdfParams,
                   Header, Db, Items, Services, Accounts, Authenticators, Tokens, Other };
  static constexpr std::array<std::string_view, 12> kTopNames = {
      "encrypted", "passwordProtected", "servicesEncrypted", "encryptedData", "kdfParams",
      "header", "db", "items", "services", "accounts", "Authenticators", "tokens"};

  // The last value seen in one place.
  struct Seen {
    Type type = Type::discarded;  // none seen
    bool set = false;             // present and not null, false, 0 or empty text
    bool hasItem = false;         // a list with at least one item
    std::size_t list = 0;         // a list's ordinal
  };

  const Seen& top(Top member) const { return top_[static_cast<std::size_t>(member)]; }
  bool isList(Top member) const { return top(member).type == Type::array; }

  bool aegisEncrypted() const {
    return (headerSlots_.type == Type::array && headerSlots_.hasItem) ||
           (top(Top::Db).type == Type::string && top(Top::Db).set);
  }

  bool isTrue(Top member) const { return top(member).type == Type::boolean && top(member).set; }

  bool bitwardenPasswordProtected() const {
    return isTrue(Top::Encrypted) && isTrue(Top::PasswordProtected);
  }

  bool encrypted() const {
    return isTrue(Top::Encrypted) || top(Top::ServicesEncrypted).set || top(Top::EncryptedData).set;
  }

  // A value starts at depth_ (the number of open objects and lists around it).
  bool begin(Type type, bool set) {
    if (depth_ == 3 && slotsOpen_) headerSlots_.hasItem = true;
    Seen* seen = nullptr;
    if (depth_ == 0) {
      seen = &root_;
    } else if (depth_ == 1 && root_.type == Type::object) {
      if (topKey_ != Top::Other) seen = &top_[static_cast<std::size_t>(topKey_)];
      // A later "header" or "db" replaces the earlier one with everything in it.
      if (topKey_ == Top::Header) headerSlots_ = {};
      if (topKey_ == Top::Db) dbEntries_ = {};
      open_ = type == Type::object ? topKey_ : Top::Other;
    } else if (depth_ == 2 && innerKey_) {
      seen = open_ == Top::Header ? &headerSlots_ : &dbEntries_;
      slotsOpen_ = seen == &headerSlots_ && type == Type::array;
    }
    if (seen != nullptr) *seen = {type, set, false, lists_};
    if (type == Type::array) ++lists_;
    return true;
  }

  bool deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  bool end() {
    if (depth_ == 3) slotsOpen_ = false;
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::size_t lists_ = 0;
  bool tooDeep_ = false;
  Seen root_;
  std::array<Seen, kTopNames.size()> top_;
  Seen headerSlots_;  // header.slots
  Seen dbEntries_;    // db.entries
  Top topKey_ = Top::Other;
  Top open_ = Top::Other;  // the top member whose object is open
  bool innerKey_ = false;  // the key just read inside it is the one looked at
  bool slotsOpen_ = false;
};

// A Bitwarden item without a code is skipped; every other record is an entry or refused.
std::optional<Entry> readAnyRecord(Kind kind, std::size_t position, const WipingJson& record,
                                   const RecordBuilder& built) {
  if (kind == Kind::Bitwarden) return readBitwardenItem(position, record);
  if (kind == Kind::Stratum) return stratum::readAuthenticator(position, record);
  if (kind == Kind::FreeOtp) return freeotp::readToken(position, record);
  return readRecord(kind, position, record, built.tagOverflow());
}

}  // namespace

std::optional<std::vector<Entry>> readJsonExport(std::string_view text) {
  ExportSurvey survey;
  const bool json = saxParseText<WipingJson>(text, survey);
  if (survey.tooDeep()) throw UserError(import_messages::kTooDeep);
  if (!json) return std::nullopt;
  const ExportSurvey::Records records = survey.records();

  std::vector<Entry> entries;
  const WipeOnFailure wipe(entries);
  std::size_t position = 0;
  // Refused as soon as the count passes the bound, not after reading every record.
  readListItems<WipingJson, RecordBuilder>(
      text, records.list, [&](const WipingJson& record, const RecordBuilder& built) {
    auto entry = readAnyRecord(records.kind, ++position, record, built);
    if (!entry) return;
    if (entries.size() == kMaxExportAccounts) {
      wipeEntry(*entry);
      throw UserError("Too many accounts");
    }
    entries.push_back(std::move(*entry));
  });
  if (entries.empty()) throw UserError("No supported authenticator accounts found");
  return entries;
}

}  // namespace qiro
