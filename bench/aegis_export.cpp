// Writing the encrypted Aegis export of a 200-account vault (the database, a fresh master key,
// the scrypt password slot, both seals and the file's JSON) against the bare scrypt with the
// same parameters plus AES-256-GCM over the same bytes, side by side.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "transfer/export/aegis_vault.h"
#include "transfer/import/cipher.h"

namespace {

const std::string kPassword = "an export passphrase";

std::vector<qiro::Entry> vault() {
  std::vector<qiro::Entry> entries;
  for (int i = 0; i < 200; ++i) {
    qiro::PartialEntry p;
    p.issuer = "Service " + std::to_string(i);
    p.account = "user" + std::to_string(i) + "@example.com";
    p.secret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
    p.note = "note " + std::to_string(i);
    p.tags = std::vector<std::string>{"work"};
    entries.push_back(qiro::makeEntry(p));
  }
  return entries;
}

void seal(const unsigned char* key, const std::string& plain) {
  unsigned char nonce[12], tag[16];
  RAND_bytes(nonce, sizeof nonce);
  std::vector<unsigned char> out(plain.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, tail = 0;
  const bool ok =
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, out.data() + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) std::abort();
}

}  // namespace

int main() {
  using namespace qiro;
  const std::vector<Entry> entries = vault();
  const qiro::WipingString db = aegis_export::databaseText(entries);
  const std::string plain(db.data(), db.size());
  const std::string masterKey(32, 'k');
  const auto sides = bench_goal::inTurns(
      9, {[&] {
            return bench_goal::cpuTimed([&] {
              if (aegis_export::vaultText(entries, kPassword).empty()) std::abort();
            });
          },
          [&] {
            return bench_goal::cpuTimed([&] {
              unsigned char salt[32];
              RAND_bytes(salt, sizeof salt);
              const auto wrapper =
                  import_cipher::scrypt(kPassword, {salt, sizeof salt}, aegis_export::kScryptN,
                                        aegis_export::kScryptR, aegis_export::kScryptP, 32);
              seal(wrapper.data(), masterKey);
              seal(reinterpret_cast<const unsigned char*>(masterKey.data()), plain);
            });
          }});
  bench_goal::printGoal("aegis_export", sides[0] / sides[1], 1.1);
  return 0;
}
