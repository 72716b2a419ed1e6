// Restoring a 10000-entry, ~5 MB backup into an unlocked vault as the session does it (the
// backup's envelope checked, its key derived, decrypted and read, the replacement sealed
// under the vault's key, the safety copy written, the conditional write) against the same
// steps done once each by hand in the same run: derive + decrypt + read + seal + write of
// the same text into a store of its own, plus the plainest durable write of the safety
// copy's bytes (a new file, written and fsync'd), which a restore cannot skip and whose
// time the disk decides. Prints `goal restore RATIO (bound 1.1)`.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "side_by_side.h"
#include "vault/envelope.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_bench_support.h"

namespace {

void writeFileDurably(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("open " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

using bench_vault::BenchDir;
using bench_vault::kPassphrase;

constexpr int kTurns = 7;
constexpr std::string_view kBackupPassphrase = "another horse battery staple";

void restoreGoal() {
  const BenchDir dir;
  const BenchDir floorDir;
  const qiro::VaultDocument doc = bench_vault::documentOf(10000);
  const auto backupKey = qiro::newKey(kBackupPassphrase);
  const std::string backup =
      qiro::envelopeText(qiro::sealDocument(doc, backupKey.key, backupKey.salt));

  // The vault restored into: unlocked once, with the program's key derivation.
  const auto vaultKey = qiro::newKey(kPassphrase);
  const std::string first =
      qiro::envelopeText(qiro::sealDocument(qiro::emptyVault(), vaultKey.key, vaultKey.salt));
  qiro::openStore(dir.path())->writeCurrent(std::nullopt, first);
  qiro::VaultSession session(dir.options());
  session.start();
  if (!session.submit(kPassphrase)) throw std::runtime_error("unlock failed");

  auto floorStore = qiro::openStore(floorDir.path());
  std::optional<std::string> floorText = first;
  floorStore->writeCurrent(std::nullopt, first);

  int copies = 0;
  const auto medians = bench_goal::inTurns(
      kTurns,
      {[&] { return bench_goal::timed([&] { (void)session.restore(backup, kBackupPassphrase); }); },
       [&] {
         return bench_goal::timed([&] {
           writeFileDurably((floorDir.path() / ("copy" + std::to_string(copies++))).string(),
                            *floorText);
           const qiro::VaultEnvelope envelope = qiro::readEnvelope(backup);
           const qiro::VaultKey key = qiro::deriveKey(kBackupPassphrase, envelope.salt);
           const qiro::VaultDocument read = qiro::openEnvelope(envelope, key);
           std::string text =
               qiro::envelopeText(qiro::sealDocument(read, vaultKey.key, vaultKey.salt));
           floorStore->writeCurrent(floorText, text);
           floorText = std::move(text);
         });
       }});
  if (session.view()["entries"].size() != doc.entries.size())
    throw std::runtime_error("restore failed");
  session.lock();
  std::printf(
      "restore of 10000 entries: %.1f ms; derive + decrypt + read + seal + write + copy %.1f ms "
      "(%.2f MB backup, %d turns)\n",
      1000 * medians[0], 1000 * medians[1], static_cast<double>(backup.size()) / 1e6, kTurns);
  bench_goal::printGoal("restore", medians[0] / medians[1], 1.1);
}

}  // namespace

int main() { restoreGoal(); }
