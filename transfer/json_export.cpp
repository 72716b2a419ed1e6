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

namespace qiro {
namespace {

using nlohmann::json;

// Present and not null, false, 0, NaN or empty text.
bool isSet(const json* v) {
  if (v == nullptr || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) {
    const double d = v->get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

const json* member(const json* object, std::string_view name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

// A value of one record together with the name the user sees in messages.
struct Field {
  const json* value = nullptr;
  std::string name;
};

class RecordReader {
 public:
  RecordReader(std::size_t position, const json& record, const json* otp, std::string otpName)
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
    return field.value->get<std::string>();
  }

  // A JSON number as it is, or number text read as links read numbers (NaN when the text
  // is not a number, which the entry's own checks then refuse by name).
  double number(const Field& field) const {
    if (field.value->is_number()) return field.value->get<double>();
    if (field.value->is_string()) {
      return readLinkNumber(field.value->get_ref<const std::string&>()).value_or(std::nan(""));
    }
    refuse(field, "a number");
  }

 private:
  std::size_t position_;
  const json& record_;
  const json* otp_;
  std::string otpName_;
};

enum class Kind { List, Aegis, TwoFas, LastPass };

Entry readRecord(Kind kind, std::size_t position, const json& record) {
  if (!record.is_object()) {
    throw UserError("Imported account " + std::to_string(position) + " must be an object");
  }
  const char* otpName = kind == Kind::Aegis ? "info" : kind == Kind::TwoFas ? "otp" : "";
  const json* otpRecord = *otpName ? member(&record, otpName) : &record;
  RecordReader r(position, record, otpRecord, otpName);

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
  const Field* secret = RecordReader::firstSet({&ownSecret, &otpSecret});
  if (secret == nullptr) throw UserError("An imported entry has no secret");

  json partial = json::object();

  // Raivo keeps the type in `kind`; list records read it after the usual names.
  const Field type = r.own("type"), tokenType = r.otp("tokenType"), kindField = r.own("kind");
  const Field* typeValue = kind == Kind::List
                               ? RecordReader::firstSet({&type, &tokenType, &kindField})
                               : RecordReader::firstSet({&type, &tokenType});
  const std::string typeText = typeValue ? lowerCaseFull(r.text(*typeValue)) : "totp";
  if (!entryTypeFromString(typeText)) throw UserError("Unsupported token type: " + typeText);
  partial["type"] = typeText;

  // Aegis keeps the account name in `name`: it is never the issuer there.
  const Field originalIssuer = r.own("originalIssuerName"), issuerName = r.own("issuerName"),
              ownIssuer = r.own("issuer"), otpIssuer = r.otp("issuer"), name = r.own("name");
  const Field* issuer =
      kind == Kind::Aegis
          ? RecordReader::firstSet({&originalIssuer, &issuerName, &ownIssuer, &otpIssuer})
          : RecordReader::firstSet({&originalIssuer, &issuerName, &ownIssuer, &otpIssuer, &name});
  partial["issuer"] = issuer ? r.text(*issuer) : "";

  const Field originalUser = r.own("originalUserName"), userName = r.own("userName"),
              accountName = r.own("accountName"), ownAccount = r.own("account"),
              otpAccount = r.otp("account"), label = r.otp("label");
  const Field* account =
      kind == Kind::Aegis
          ? RecordReader::firstSet({&name, &originalUser, &userName, &accountName, &ownAccount,
                                    &otpAccount, &label})
          : RecordReader::firstSet(
                {&originalUser, &userName, &accountName, &ownAccount, &otpAccount, &label});
  partial["account"] = account ? r.text(*account) : "";

  partial["secret"] = canonicalSecret(r.text(*secret));

  const Field algo = r.otp("algo"), algorithm = r.otp("algorithm");
  std::string algorithmText = "SHA1";
  if (const Field* a = RecordReader::firstSet({&algo, &algorithm})) {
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
                                 ? RecordReader::firstSet({&period, &timeStep, &timer})
                                 : RecordReader::firstSet({&period, &timeStep});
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
  partial["tags"] = tags.value != nullptr && tags.value->is_array() ? *tags.value : json::array();

  return makeEntry(partial);
}

// A Bitwarden item: its login's `totp` holds a link or a bare setup key.
std::optional<Entry> readBitwardenItem(std::size_t position, const json& item) {
  const auto refuse = [&](std::string_view field, std::string_view expected) {
    throw UserError("Imported account " + std::to_string(position) + ": " + std::string(field) +
                    " must be " + std::string(expected));
  };
  if (!item.is_object()) {
    throw UserError("Imported account " + std::to_string(position) + " must be an object");
  }
  const json* login = member(&item, "login");
  if (login == nullptr || login->is_null()) return std::nullopt;
  if (!login->is_object()) refuse("login", "an object");
  const json* totp = member(login, "totp");
  if (!isSet(totp)) return std::nullopt;
  if (!totp->is_string()) refuse("login.totp", "text");

  const auto textIfSet = [&](const json* v, std::string_view field) -> std::string {
    if (!isSet(v)) return {};
    if (!v->is_string()) refuse(field, "text");
    return v->get<std::string>();
  };
  ImportedNames names;
  names.issuer = textIfSet(member(&item, "name"), "name");
  names.account = textIfSet(member(login, "username"), "login.username");
  names.favorite = isSet(member(&item, "favorite"));
  names.note = textIfSet(member(&item, "notes"), "notes");
  return completeImported(entryFromCodeValue(totp->get_ref<const std::string&>()), names);
}

bool isEncrypted(const json& document) {
  if (!document.is_object()) return false;
  const json* encrypted = member(&document, "encrypted");
  if (encrypted != nullptr && encrypted->is_boolean() && encrypted->get<bool>()) return true;
  if (isSet(member(&document, "servicesEncrypted"))) return true;
  if (isSet(member(&document, "encryptedData"))) return true;
  const json* slots = member(member(&document, "header"), "slots");
  if (slots != nullptr && slots->is_array() && !slots->empty()) return true;
  const json* db = member(&document, "db");
  return db != nullptr && db->is_string() && !db->get_ref<const std::string&>().empty();
}

const json* listMember(const json* object, std::string_view name) {
  const json* v = member(object, name);
  return v != nullptr && v->is_array() ? v : nullptr;
}

}  // namespace

std::vector<Entry> readJsonExport(const json& document) {
  if (isEncrypted(document)) {
    throw UserError("Decrypt this provider export in its original app before importing");
  }
  std::vector<Entry> entries;
  const auto readAll = [&](const json& records, Kind kind) {
    std::size_t position = 0;
    for (const json& record : records) entries.push_back(readRecord(kind, ++position, record));
  };
  if (document.is_array()) {
    readAll(document, Kind::List);
  } else if (const json* items = listMember(&document, "items")) {
    std::size_t position = 0;
    for (const json& item : *items) {
      if (auto entry = readBitwardenItem(++position, item)) entries.push_back(std::move(*entry));
    }
  } else if (const json* aegis = listMember(member(&document, "db"), "entries")) {
    readAll(*aegis, Kind::Aegis);
  } else if (const json* services = listMember(&document, "services")) {
    readAll(*services, Kind::TwoFas);
  } else if (const json* accounts = listMember(&document, "accounts")) {
    readAll(*accounts, Kind::LastPass);
  } else {
    throw UserError("Unrecognized export format");
  }
  if (entries.empty()) throw UserError("No supported authenticator accounts found");
  if (entries.size() > kMaxExportAccounts) throw UserError("Too many accounts");
  return entries;
}

}  // namespace qiro
