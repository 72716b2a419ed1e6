// One save of a 10000-entry, ~5 MB vault as the session does it (serialise, seal under a
// fresh nonce, conditional write in one store transaction; the change was validated when it
// was applied) against its floor in the same run: raw AES-256-GCM of the same plaintext plus
// a plain SQLite write (WAL, synchronous FULL) of the same stored text. Prints
// `goal save RATIO (bound 1.2)`; then a whole dispatched change (`use`), which adds applying
// the action to a copy.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "vault/envelope.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_bench_support.h"

namespace {

using bench_vault::BenchDir;
using bench_vault::kPassphrase;

constexpr int kTurns = 9;

qiro::VaultDocument largeDocument() { return bench_vault::documentOf(10000); }

void rawSeal(const qiro::VaultKey& key, const std::string& plain, std::vector<unsigned char>& out) {
  unsigned char nonce[12];
  RAND_bytes(nonce, sizeof nonce);
  out.resize(plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, tail = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
  EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + len, &tail);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  EVP_CIPHER_CTX_free(ctx);
}

// A table of one row in a database of its own, written the plainest way the store could.
class PlainTable {
 public:
  explicit PlainTable(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = FULL");
    exec("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT NOT NULL)");
  }
  ~PlainTable() { sqlite3_close_v2(db_); }
  PlainTable(const PlainTable&) = delete;
  PlainTable& operator=(const PlainTable&) = delete;

  void write(const std::string& text) {
    exec("BEGIN IMMEDIATE");
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO t (k, v) VALUES ('current', ?1)", -1, &put,
                       nullptr);
    sqlite3_bind_text64(put, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    const bool done = sqlite3_step(put) == SQLITE_DONE;
    sqlite3_finalize(put);
    if (!done) throw std::runtime_error("sqlite write");
    exec("COMMIT");
  }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql);
  }
  sqlite3* db_ = nullptr;
};

void saveGoal() {
  const BenchDir dir;
  const auto key = qiro::newKey(kPassphrase, 1000);
  const qiro::VaultDocument doc = largeDocument();
  const std::string plain = qiro::serializeVault(doc);
  auto store = qiro::openStore(dir.path());
  std::optional<std::string> stored =
      qiro::envelopeText(qiro::sealDocument(doc, key.key, key.salt));
  store->writeCurrent(std::nullopt, *stored);
  PlainTable plainTable((dir.path() / "plain.sqlite").string());
  plainTable.write(*stored);

  std::vector<unsigned char> sealed;
  const auto medians = bench_goal::inTurns(
      kTurns, {[&] {
                 return bench_goal::timed([&] {
                   std::string text =
                       qiro::envelopeText(qiro::sealDocument(doc, key.key, key.salt));
                   store->writeCurrent(stored, text);
                   stored = std::move(text);
                 });
               },
               [&] {
                 return bench_goal::timed([&] {
                   rawSeal(key.key, plain, sealed);
                   benchmark::DoNotOptimize(sealed.data());
                   plainTable.write(*stored);
                 });
               }});
  std::printf(
      "save: %.1f ms, AES-GCM + plain SQLite write %.1f ms (%.2f MB plaintext, %.2f MB stored, %d "
      "turns)\n",
      1000 * medians[0], 1000 * medians[1], static_cast<double>(plain.size()) / 1e6,
      static_cast<double>(stored->size()) / 1e6, kTurns);
  bench_goal::printGoal("save", medians[0] / medians[1], 1.2);
}

void DispatchUseOnLargeVault(benchmark::State& state) {
  const BenchDir dir;
  const qiro::VaultDocument doc = largeDocument();
  {
    const auto key = qiro::newKey(kPassphrase, 1000);
    qiro::openStore(dir.path())
        ->writeCurrent(std::nullopt,
                       qiro::envelopeText(qiro::sealDocument(doc, key.key, key.salt)));
  }
  qiro::VaultSession session(dir.options(1000));
  session.start();
  if (!session.submit(kPassphrase)) state.SkipWithError("unlock failed");
  double at = 1.7e12;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        session.dispatch(qiro::VaultAction::use(doc.entries[42].id, at += 1000)));
  }
  session.lock();
}
BENCHMARK(DispatchUseOnLargeVault)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  saveGoal();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
