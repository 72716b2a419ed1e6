#pragma once
// Helpers shared by the vault tests.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/user_error.h"
#include "tests/support/user_error_message.h"
#include "vault/document.h"
#include "vault/session.h"

namespace qiro::test {

// A fresh folder under TMPDIR, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-vault-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Hooks with a cheap key derivation: what every test's session has unless it sets its own.
inline VaultHooks cheapKeys() {
  VaultHooks hooks;
  hooks.kdfIterations = 1000;
  return hooks;
}
inline const VaultHooks kCheapKeys = cheapKeys();

// Session options over a temporary folder, with a cheap key derivation.
inline SessionOptions sessionOptions(const TempDir& dir) {
  SessionOptions options;
  options.userDataDir = dir.path() / "data";
  options.downloadDir = dir.path() / "Downloads";
  options.hooks = &kCheapKeys;
  return options;
}

inline Entry entry(std::string issuer, std::string secret = "JBSWY3DPEHPK3PXP") {
  Entry e = entryStart();
  e.id = newUuid();
  e.issuer = std::move(issuer);
  e.account = "ada@example.com";
  e.secret = std::move(secret);
  e.created = "2025-03-07T10:00:00.000Z";
  return e;
}

}  // namespace qiro::test
