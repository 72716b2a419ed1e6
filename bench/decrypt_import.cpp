// Opening an encrypted export: the preview of each encrypted fixture (recognise, derive,
// decrypt, read, compare with the vault) against the bare key derivation with the file's
// parameters plus the cipher over the same bytes, side by side.
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#include "base/base64.h"
#include "side_by_side.h"
#include "transfer/import.h"
#include "transfer/import/cipher.h"
#include "transfer/import/fields.h"
#include "vault/committed.h"

namespace {

using namespace qiro::import_cipher;
using nlohmann::json;

const std::string kPassword = "Fixture p\u00e4ssword 1";

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QIRO_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The CPU time of every thread: Argon2id's lanes run on threads of their own.
template <class Work>
double processCpuTimed(Work&& work) {
  return bench_goal::cpuTimed(std::forward<Work>(work), CLOCK_PROCESS_CPUTIME_ID);
}

qiro::SecureBytes b64(std::string_view text) { return qiro::encrypted_fields::base64(text); }
qiro::SecureBytes hex(std::string_view text) { return *qiro::encrypted_fields::fromHex(text); }

// The KDF and the ciphers alone, with everything they read decoded beforehand.
std::function<void()> bareAegis(const json& v) {
  const json& slot = v["header"]["slots"][0];
  auto salt = hex(slot["salt"].get<std::string>()), key = hex(slot["key"].get<std::string>()),
       keyNonce = hex(slot["key_params"]["nonce"].get<std::string>()),
       keyTag = hex(slot["key_params"]["tag"].get<std::string>()),
       nonce = hex(v["header"]["params"]["nonce"].get<std::string>()),
       tag = hex(v["header"]["params"]["tag"].get<std::string>()),
       db = b64(v["db"].get<std::string>());
  const auto n = slot["n"].get<std::uint64_t>(), r = slot["r"].get<std::uint64_t>(),
             p = slot["p"].get<std::uint64_t>();
  return [=] {
    const auto wrapper = scrypt(kPassword, bytes(salt), n, r, p, 32);
    const auto master = openAesGcm(bytes(wrapper), bytes(keyNonce), bytes(key), bytes(keyTag));
    const auto plain = openAesGcm(bytes(*master), bytes(nonce), bytes(db), bytes(tag));
    if (!plain) std::abort();
  };
}

std::function<void()> bareBitwarden(const json& v) {
  const auto part = [](const std::string& enc, int i) {
    std::string_view rest(enc);
    rest.remove_prefix(2);
    for (int k = 0; k < i; ++k) rest.remove_prefix(rest.find('|') + 1);
    return b64(rest.substr(0, rest.find('|')));
  };
  const std::string salt = v["salt"], check = v["encKeyValidation_DO_NOT_EDIT"], data = v["data"];
  const auto iterations = v["kdfIterations"].get<std::uint64_t>();
  const bool argon2 = v["kdfType"] == 1;
  const auto memory = argon2 ? v["kdfMemory"].get<std::uint64_t>() << 20 : 0;
  const auto lanes = argon2 ? v["kdfParallelism"].get<std::uint64_t>() : 0;
  auto civ = part(check, 0), cct = part(check, 1), cmac = part(check, 2);
  auto iv = part(data, 0), ct = part(data, 1), mac = part(data, 2);
  return [=] {
    const auto master =
        argon2 ? argon2idLanes(kPassword, bytes(sha256(bytes(salt))), iterations, memory, lanes, 32)
               : pbkdf2(Digest::Sha256, kPassword, bytes(salt), iterations, 32);
    const auto enc = hkdfExpandSha256(bytes(master), "enc", 32);
    const auto macKey = hkdfExpandSha256(bytes(master), "mac", 32);
    if (!hmacSha256Matches(bytes(macKey), {bytes(civ), bytes(cct)}, bytes(cmac)) ||
        !hmacSha256Matches(bytes(macKey), {bytes(iv), bytes(ct)}, bytes(mac)) ||
        !openAesCbc(bytes(enc), bytes(iv), bytes(ct))) {
      std::abort();
    }
  };
}

std::function<void()> bareEnte(const json& v, bool stream) {
  auto salt = b64(v["kdfParams"]["salt"].get<std::string>()),
       nonce = b64(v["encryptionNonce"].get<std::string>()),
       sealed = b64(v["encryptedData"].get<std::string>());
  const auto ops = v["kdfParams"]["opsLimit"].get<std::uint64_t>(),
             mem = v["kdfParams"]["memLimit"].get<std::uint64_t>();
  return [=] {
    const auto key = argon2id(kPassword, bytes(salt), ops, mem, 32);
    const auto plain = stream ? openXChaCha20Stream(bytes(key), bytes(nonce), bytes(sealed))
                              : openXChaCha20Poly1305(bytes(key), bytes(nonce), bytes(sealed));
    if (!plain) std::abort();
  };
}

// Header 16 bytes, salt 16, IV 12, then the ciphertext and its 16-byte tag.
std::function<void()> bareStratum(const std::string& file) {
  const qiro::SecureBytes salt(file.begin() + 16, file.begin() + 32),
      iv(file.begin() + 32, file.begin() + 44), ct(file.begin() + 44, file.end() - 16),
      tag(file.end() - 16, file.end());
  return [=] {
    const auto key = argon2idLanes(kPassword, bytes(salt), 3, std::uint64_t{64} << 20, 4, 32);
    if (!openAesGcm(bytes(key), bytes(iv), bytes(ct), bytes(tag))) std::abort();
  };
}

}  // namespace

int main() {
  const auto vault = std::make_shared<qiro::CommittedVault>(qiro::emptyVault());
  const auto committed = [&] { return std::shared_ptr<const qiro::CommittedVault>(vault); };
  struct Format {
    const char* name;
    const char* file;
    std::function<std::function<void()>(const std::string&)> bare;
  };
  const auto fromJson = [](std::function<void()> (*bare)(const json&)) {
    return [bare](const std::string& text) { return bare(json::parse(text)); };
  };
  const Format formats[] = {
      {"aegis", "aegis_encrypted.json", fromJson(bareAegis)},
      {"bitwarden", "bitwarden_encrypted.json", fromJson(bareBitwarden)},
      {"bitwarden_argon2", "bitwarden_encrypted_argon2.json", fromJson(bareBitwarden)},
      {"ente", "ente_encrypted.json",
       [](const std::string& t) { return bareEnte(json::parse(t), true); }},
      {"ente_aead", "ente_encrypted_aead.json",
       [](const std::string& t) { return bareEnte(json::parse(t), false); }},
      {"stratum", "stratum_encrypted.authpro", bareStratum},
  };
  for (const Format& f : formats) {
    const std::string text = fixture(f.file);
    const auto bare = f.bare(text);
    qiro::ImportDraft draft;
    const auto sides = bench_goal::inTurns(
        9, {[&] {
              return processCpuTimed([&] {
                const auto waiting = draft.update(text, committed);
                const auto opened = draft.decrypt(waiting.revision, kPassword, committed);
                if (opened.accounts.empty()) std::abort();
              });
            },
            [&] { return processCpuTimed(bare); }});
    bench_goal::printGoal(std::string("decrypt_import ") + f.name, sides[0] / sides[1], 1.1);
  }
  return 0;
}
