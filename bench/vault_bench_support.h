#pragma once
// What the vault benchmarks share: a timer, a folder for the store and a vault of many
// entries.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vault/document.h"
#include "vault/session.h"

namespace bench_vault {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kPassphrase = "correct horse battery staple";

// A folder of its own for one benchmark's store and downloads, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    char pattern[] = "/tmp/qiro-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The program's key derivation unless a cheaper one is asked for.
  qiro::SessionOptions options(std::uint32_t kdfIterations = qiro::kKdfIterations) const {
    qiro::SessionOptions options;
    options.userDataDir = path_;
    options.downloadDir = path_ / "Downloads";
    if (kdfIterations != qiro::kKdfIterations) {
      hooks_.kdfIterations = kdfIterations;
      options.hooks = &hooks_;
    }
    return options;
  }

 private:
  std::filesystem::path path_;
  mutable qiro::VaultHooks hooks_;  // what options() last handed out
};

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `entries` accounts whose notes fill the document up to about 5 MB of JSON (with `fill`;
// without, notes stay empty, as in most vaults).
inline qiro::VaultDocument documentOf(std::size_t entries, bool fill = true) {
  qiro::VaultDocument doc = qiro::emptyVault();
  const char* secrets[] = {"JBSWY3DPEHPK3PXP", "GEZDGNBVGY3TQOJQ", "MFRGGZDFMZTWQ2LK"};
  for (std::size_t i = 0; i < entries; ++i) {
    qiro::Entry e = qiro::entryStart();
    e.id = qiro::newUuid();
    e.issuer = "Issuer " + std::to_string(i);
    e.account = "user" + std::to_string(i) + "@example.com";
    e.secret = secrets[i % 3];
    e.counter = static_cast<std::int64_t>(i);
    e.created = "2025-03-07T10:00:00.000Z";
    e.tags = {"work", "bench"};
    doc.entries.push_back(std::move(e));
  }
  const std::size_t bare = qiro::serializeVault(doc).size();
  if (fill && bare < 5'000'000 && !doc.entries.empty()) {
    const std::size_t note = std::min<std::size_t>(10000, (5'000'000 - bare) / doc.entries.size());
    for (auto& e : doc.entries) e.note.assign(note, 'n');
  }
  return doc;
}

}  // namespace bench_vault
