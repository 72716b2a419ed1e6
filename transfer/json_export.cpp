#include "transfer/json_export.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "otp/base32.h"
#include "otp/otpauth.h"
#include "base/text.h"
#include "base/user_error.h"
#include "transfer/import_entry.h"
#include "base/json_input.h"
#include "base/secure_json.h"

namespace qiro {
namespace {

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
    throw UserError("Imported account " + std::to_string(position_) + ": " + field.name +
                    " must be " + std::string(expected));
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

enum class Kind { List, Aegis, TwoFas, LastPass };

template <class J>
Entry readRecord(Kind kind, std::size_t position, const J& record) {
  using Field = Field<J>;
  if (!record.is_object()) {
    throw UserError("Imported account " + std::to_string(position) + " must be an object");
  }
  const char* otpName = kind == Kind::Aegis ? "info" : kind == Kind::TwoFas ? "otp" : "";
  const J* otpRecord = *otpName ? member(&record, otpName) : &record;
  RecordReader<J> r(position, record, otpRecord, otpName);

  for (const char* linkName : {"otpauth", "uri"}) {
    const Field link = r.own(linkName);
    if (isSet(link.value)) return entryFromLink(r.text(link));
  }

  const Field ownSecret = r.own("secret");
  const Field otpSecret = r.otp("secret");
  if (!isSet(otpRecord)) throw UserError("An imported entry has no secret");
  if (*otpName && !otpRecord->is_object()) {
    r.refuse({otpRecord, otpName}, "an object");
  }
  const Field* secret = RecordReader<J>::firstSet({&ownSecret, &otpSecret});
  if (secret == nullptr) throw UserError("An imported entry has no secret");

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

  return makeEntry(partial);
}

// A Bitwarden item: its login's `totp` holds a link or a bare setup key.
template <class J>
std::optional<Entry> readBitwardenItem(std::size_t position, const J& item) {
  const auto refuse = [&](std::string_view field, std::string_view expected) {
    throw UserError("Imported account " + std::to_string(position) + ": " + std::string(field) +
                    " must be " + std::string(expected));
  };
  if (!item.is_object()) {
    throw UserError("Imported account " + std::to_string(position) + " must be an object");
  }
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

template <class J>
bool isEncrypted(const J& document) {
  if (!document.is_object()) return false;
  const J* encrypted = member(&document, "encrypted");
  if (encrypted != nullptr && encrypted->is_boolean() && encrypted->template get<bool>()) {
    return true;
  }
  if (isSet(member(&document, "servicesEncrypted"))) return true;
  if (isSet(member(&document, "encryptedData"))) return true;
  const J* slots = member(member(&document, "header"), "slots");
  if (slots != nullptr && slots->is_array() && !slots->empty()) return true;
  const J* db = member(&document, "db");
  return db != nullptr && db->is_string() && !jsonText(*db).empty();
}

template <class J>
const J* listMember(const J* object, std::string_view name) {
  const J* v = member(object, name);
  return v != nullptr && v->is_array() ? v : nullptr;
}

template <class J>
std::vector<Entry> readExport(const J& document) {
  if (isEncrypted(document)) {
    throw UserError("Decrypt this provider export in its original app before importing");
  }
  std::vector<Entry> entries;
  const WipeOnFailure wipe(entries);
  // Refused as soon as the count passes the bound, not after reading every record.
  const auto add = [&](Entry entry) {
    if (entries.size() == kMaxExportAccounts) throw UserError("Too many accounts");
    entries.push_back(std::move(entry));
  };
  const auto readAll = [&](const J& records, Kind kind) {
    std::size_t position = 0;
    for (const J& record : records) add(readRecord(kind, ++position, record));
  };
  if (document.is_array()) {
    readAll(document, Kind::List);
  } else if (const J* items = listMember(&document, "items")) {
    std::size_t position = 0;
    for (const J& item : *items) {
      if (auto entry = readBitwardenItem(++position, item)) add(std::move(*entry));
    }
  } else if (const J* aegis = listMember(member(&document, "db"), "entries")) {
    readAll(*aegis, Kind::Aegis);
  } else if (const J* services = listMember(&document, "services")) {
    readAll(*services, Kind::TwoFas);
  } else if (const J* accounts = listMember(&document, "accounts")) {
    readAll(*accounts, Kind::LastPass);
  } else {
    throw UserError("Unrecognized export format");
  }
  if (entries.empty()) throw UserError("No supported authenticator accounts found");
  return entries;
}

}  // namespace

std::vector<Entry> readJsonExport(const nlohmann::json& document) { return readExport(document); }
std::vector<Entry> readJsonExport(const WipingJson& document) { return readExport(document); }

}  // namespace qiro
