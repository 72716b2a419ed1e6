// `qiro-auth-cli code QUERY` from its start to the printed code, against the core's own
// unlock (store opened and read, key derived, vault decrypted and validated) of the same
// vault of 100 entries in this process (the goal: short notes, as in most vaults). Both sides are
// wall-clock times, in turns: the program's side is a whole process (start-up, the unlock, the
// search, the code) that the CPU clock of this thread cannot see. Prints `goal cli_code RATIO
// (bound 1.1)`.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "vault/envelope.h"
#include "vault/session.h"
#include "vault/store.h"
#include "vault_bench_support.h"

extern char** environ;

namespace {

using bench_vault::BenchDir;
using bench_vault::documentOf;
using bench_vault::kPassphrase;

constexpr int kTurns = 9;

// Starts the program with the passphrase on descriptor 3 and returns the seconds until its
// first line of output (the code) has arrived. Waits for it to finish outside the timing.
double timedCode(const std::filesystem::path& dataDir, std::string& line) {
  int out[2], secret[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(secret, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const std::string passphrase = std::string(kPassphrase) + "\n";
  if (::write(secret[1], passphrase.data(), passphrase.size()) !=
      static_cast<ssize_t>(passphrase.size())) {
    throw std::runtime_error("write");
  }
  ::close(secret[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, secret[0], 3);
  const std::string data = "XDG_DATA_HOME=" + dataDir.string();
  std::vector<std::string> envText = {data, "HOME=" + dataDir.string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  // "Issuer 42" alone matches 420-429 too: the account narrows it to one.
  std::vector<std::string> argText = {QIRO_CLI_BINARY, "code", "Issuer 42 user42@",
                                      "--passphrase-fd", "3"};
  std::vector<char*> args;
  for (auto& a : argText) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = 0;
  const auto start = bench_goal::Clock::now();
  if (posix_spawn(&pid, QIRO_CLI_BINARY, &actions, nullptr, args.data(), env.data()) != 0) {
    throw std::runtime_error("spawn");
  }
  ::close(out[1]);
  ::close(secret[0]);
  line.clear();
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const double seconds = bench_goal::secondsSince(start);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty()) {
    throw std::runtime_error("qiro-auth-cli code failed");
  }
  return seconds;
}

void codeGoal(bool longNotes) {
  const BenchDir dir;
  const qiro::SessionOptions options = dir.options();
  const auto key = qiro::newKey(kPassphrase);
  const std::string text =
      qiro::envelopeText(qiro::sealDocument(documentOf(100, longNotes), key.key, key.salt));
  qiro::openStore(dir.path())->writeCurrent(std::nullopt, text);

  std::string line;
  bool failed = false;
  const auto medians = bench_goal::inTurns(kTurns, {[&] { return timedCode(dir.path(), line); },
                                                    [&] {
                                                      return bench_goal::timed([&] {
                                                        qiro::VaultSession session(options);
                                                        session.start();
                                                        failed |= !session.submit(kPassphrase);
                                                      });
                                                    }});
  if (failed) throw std::runtime_error("unlock failed");
  std::printf(
      "qiro-auth-cli code: %.1f ms to \"%s\"; the core's unlock %.1f ms (%.2f MB stored, %d "
      "turns)\n",
      1000 * medians[0], line.c_str(), 1000 * medians[1], static_cast<double>(text.size()) / 1e6,
      kTurns);
  if (longNotes) {
    std::printf("cli_code with 10000-character notes: %.2f\n", medians[0] / medians[1]);
  } else {
    bench_goal::printGoal("cli_code", medians[0] / medians[1], 1.1);
  }
}

}  // namespace

int main() {
  codeGoal(false);
  codeGoal(true);
}
