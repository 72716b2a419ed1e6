#include "vault/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/private_folder.h"
#include "base/user_error.h"
#include "vault/vault_hooks.h"

namespace qiro {
namespace {

namespace msg = store_messages;

constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kCurrentKey = "current";

struct StmtFinalize {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return Stmt(stmt);
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void rollback(sqlite3* db) noexcept {
  if (sqlite3_get_autocommit(db) == 0) exec(db, "ROLLBACK");
}

// Runs a step of the current statement; the row step binds the key.
struct CurrentRow {
  int rc = SQLITE_ERROR;
  Stmt stmt;
};

CurrentRow selectCurrent(sqlite3* db) {
  CurrentRow row;
  row.stmt = prepare(db, "SELECT value FROM vault WHERE key = ?1");
  if (!row.stmt ||
      sqlite3_bind_text(row.stmt.get(), 1, kCurrentKey.data(), static_cast<int>(kCurrentKey.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    return row;
  }
  row.rc = sqlite3_step(row.stmt.get());
  return row;
}

std::string_view columnText(sqlite3_stmt* stmt) {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  const int size = sqlite3_column_bytes(stmt, 0);
  return data == nullptr ? std::string_view{}
                         : std::string_view{data, static_cast<std::size_t>(size)};
}

// The path as an SQLite URI's path: every byte but the unreserved ones and "/" escaped.
std::string uriPath(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path.native()) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '/' ||
        b == '-' || b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// A store that exists but cannot be opened for writing (a full disk, a read-only folder):
// opened read-only, so that its vault still unlocks. Without a write-ahead log beside it (a
// normal close leaves none) it is opened as immutable, which needs no -shm file either;
// with one, SQLite reads the log too. None when it cannot be read either.
sqlite3* openReadOnly(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  const auto wal = std::filesystem::path(path.native() + "-wal");
  const bool logged = std::filesystem::file_size(wal, error) > 0 && !error;
  const std::string uri = "file:" + uriPath(path) + (logged ? "?mode=ro" : "?immutable=1");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  auto version = prepare(db, "PRAGMA user_version");
  const bool ok = version && sqlite3_step(version.get()) == SQLITE_ROW &&
                  sqlite3_column_int64(version.get(), 0) == 1;
  version.reset();
  if (!ok) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

}  // namespace

std::filesystem::path VaultStore::pathFor(const std::filesystem::path& userDataDir,
                                          std::string_view appId) {
  return userDataDir / std::string(kApplicationId) /
         ("norvo-" + std::string(appId) + "-v1.sqlite3");
}

std::unique_ptr<VaultStore> openStore(const std::filesystem::path& userDataDir,
                                      std::string_view appId, const VaultHooks* hooks) {
  if (userDataDir.empty()) throw UserError(msg::kCannotOpen);
  const auto path = VaultStore::pathFor(userDataDir, appId);
  std::unique_ptr<VaultStore> store;
  try {
    store = VaultStore::openWritable(path);
  } catch (const UserError&) {
    sqlite3* db = openReadOnly(path);
    if (db == nullptr) throw;
    store.reset(new VaultStore(db, true));
  }
  store->hooks_ = hooks;
  return store;
}

std::unique_ptr<VaultStore> VaultStore::openWritable(const std::filesystem::path& path) {
  if (!makePrivateFolder(path.parent_path())) throw UserError(msg::kCannotOpen);
  // Created here so that its mode is 0600 from the start; SQLite gives its -wal and -shm
  // files the mode of the database file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw UserError(msg::kCannotOpen);
  ::close(fd);

  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  std::unique_ptr<VaultStore> store(new VaultStore(raw));
  if (rc != SQLITE_OK) throw UserError(msg::kCannotOpen);
  sqlite3* db = raw;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);

  bool ok = exec(db, "PRAGMA journal_mode = WAL") && exec(db, "PRAGMA synchronous = FULL") &&
            exec(db, "BEGIN IMMEDIATE");
  if (ok) {
    auto version = prepare(db, "PRAGMA user_version");
    ok = version && sqlite3_step(version.get()) == SQLITE_ROW;
    const auto schema = ok ? sqlite3_column_int64(version.get(), 0) : -1;
    version.reset();
    if (ok && schema == 0) {
      ok = exec(db,
                "CREATE TABLE IF NOT EXISTS vault (key TEXT PRIMARY KEY, value TEXT NOT NULL)") &&
           exec(db, "PRAGMA user_version = 1");
    } else if (schema != 1) {
      ok = false;  // a newer program's layout: do not touch it
    }
    ok = ok && exec(db, "COMMIT");
  }
  if (!ok) {
    rollback(db);
    throw UserError(msg::kCannotOpen);
  }
  return store;
}

VaultStore::~VaultStore() { close(); }

void VaultStore::close() noexcept {
  if (db_ != nullptr) {
    rollback(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

std::optional<std::string> VaultStore::readCurrent() {
  if (db_ == nullptr) throw UserError(msg::kCannotRead);
  auto row = selectCurrent(db_);
  if (row.rc == SQLITE_DONE) return std::nullopt;
  if (row.rc != SQLITE_ROW) throw UserError(msg::kCannotRead);
  std::string text(columnText(row.stmt.get()));
  return text;
}

void VaultStore::writeCurrent(const std::optional<std::string>& expected, std::string_view text) {
  if (db_ == nullptr || readOnly_) throw UserError(msg::kSaveFailed);
  if (hooks_ != nullptr && hooks_->maxPages > 0) {
    exec(db_, ("PRAGMA max_page_count = " + std::to_string(hooks_->maxPages)).c_str());
  }
  if (!exec(db_, "BEGIN IMMEDIATE")) {
    rollback(db_);
    throw UserError(msg::kSaveFailed);
  }
  bool conflict = false;
  bool ok = false;
  {
    auto row = selectCurrent(db_);
    if (row.rc == SQLITE_DONE) {
      conflict = expected.has_value();
      ok = !conflict;
    } else if (row.rc == SQLITE_ROW) {
      conflict = !expected.has_value() || columnText(row.stmt.get()) != *expected;
      ok = !conflict;
    }
  }
  if (ok) {
    auto put = prepare(db_,
                       "INSERT INTO vault (key, value) VALUES (?1, ?2) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    ok = put &&
         sqlite3_bind_text(put.get(), 1, kCurrentKey.data(), static_cast<int>(kCurrentKey.size()),
                           SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_bind_text64(put.get(), 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) ==
             SQLITE_OK &&
         sqlite3_step(put.get()) == SQLITE_DONE;
  }
  ok = ok && exec(db_, "COMMIT");
  if (!ok) {
    rollback(db_);
    throw UserError(conflict ? msg::kConflict : msg::kSaveFailed);
  }
}

}  // namespace qiro
