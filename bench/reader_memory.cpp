// Peak memory of the readers of outside text on hostile inputs at their size limits, each
// measured in a child process of its own: the growth of its resident peak (VmHWM, reset
// before reading) over the input's size. Goal: at most 20 times the input.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/user_error.h"
#include "transfer/import.h"
#include "vault/envelope.h"

namespace {

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

// Growth of the resident peak while `read` runs, in bytes, measured in a forked child.
long peakGrowth(const std::function<void()>& read) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current size
    const long before = statusKb("VmRSS");
    try {
      read();
    } catch (const qiro::UserError&) {
    }
    const long growth = (statusKb("VmHWM") - before) * 1024;
    (void)!::write(pipeEnds[1], &growth, sizeof growth);
    ::_exit(0);
  }
  long growth = -1;
  (void)!::read(pipeEnds[0], &growth, sizeof growth);
  ::waitpid(child, nullptr, 0);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  return growth;
}

std::string repeated(std::string_view unit, std::size_t size, std::string_view head = {},
                     std::string_view tail = {}) {
  std::string text(head);
  while (text.size() + unit.size() + tail.size() <= size) text += unit;
  text += tail;
  return text;
}

}  // namespace

int main() {
  struct Case {
    const char* name;
    std::string input;
    std::function<void(const std::string&)> read;
  };
  const auto import = [](const std::string& text) { (void)qiro::parseImport(text); };
  const auto backup = [](const std::string& text) { (void)qiro::readEnvelope(text); };
  const std::size_t importSize = qiro::kMaxImportLength;
  std::vector<Case> cases;
  cases.push_back({"backup of [", std::string(qiro::kMaxEnvelopeChars, '['), backup});
  cases.push_back({"backup, spaced, one long member",
                   "{ \"ciphertext\": \"" + std::string(qiro::kMaxEnvelopeChars - 20, 'A') + "\" }",
                   backup});
  cases.push_back({"CSV of commas", std::string(importSize, ','), import});
  cases.push_back({"CSV of 10001 records",
                   repeated("JBSWY3DPEHPK3PXP,\n", importSize, "login_totp\n"), import});
  cases.push_back({"JSON export of 100k accounts",
                   repeated(R"({"secret":"JBSWY3DPEHPK3PXP"},)", importSize, "[", "{}]"), import});
  cases.push_back(
      {"JSON export, one record's tags",
       repeated(R"("a",)", importSize, R"([{"secret":"JBSWY3DPEHPK3PXP","tags":[)", R"("a"]}])"),
       import});
  cases.push_back(
      {"JSON export, one record's tag lists",
       repeated("[],", importSize, R"([{"secret":"JBSWY3DPEHPK3PXP","tags":[)", "[]]}]"), import});
  cases.push_back({"JSON export, one record's other list",
                   repeated(R"("a",)", importSize, R"({"services":[{"otp":{"x":[)", R"("a"]}}]})"),
                   import});
  cases.push_back({"JSON export, a record's many members",
                   [&] {
                     std::string text = R"([{"secret":"JBSWY3DPEHPK3PXP",)";
                     for (std::size_t i = 0; text.size() < importSize - 16; ++i) {
                       text += "\"k" + std::to_string(i) + "\":0,";
                     }
                     return text + R"("k":0}])";
                   }(),
                   import});
  cases.push_back({"JSON list of empty lists", repeated("[],", importSize, "[", "[]]"), import});
  cases.push_back({"JSON list of empty objects", repeated("{},", importSize, "[", "{}]"), import});
  // A decrypted backup (the key is the user's, the text anyone's).
  const auto vault = [](const std::string& text) { (void)qiro::parseVault(text); };
  cases.push_back(
      {"vault, one entry's tags of lists",
       repeated("[],", qiro::kMaxPlaintextBytes, R"({"version":1,"entries":[{"tags":[)", "[]]}]}"),
       vault});
  cases.push_back({"vault, one entry's tags of texts",
                   repeated(R"("a",)", qiro::kMaxPlaintextBytes,
                            R"({"version":1,"entries":[{"tags":[)", R"("a"]}]})"),
                   vault});
  cases.push_back(
      {"vault, prefs of lists",
       repeated("[],", qiro::kMaxPlaintextBytes, R"({"version":1,"entries":[],"prefs":[)", "[]]}"),
       vault});
  cases.push_back({"vault, one entry's unknown fields",
                   [] {
                     std::string text = R"({"version":1,"entries":[{)";
                     for (std::size_t i = 0; text.size() < qiro::kMaxPlaintextBytes - 16; ++i) {
                       text += "\"k" + std::to_string(i) + "\":0,";
                     }
                     return text + R"("k":0}]})";
                   }(),
                   vault});
  cases.push_back(
      {"setup links, one a line", repeated("steam://JBSWY3DPEHPK3PXP\n", importSize), import});

  double worst = 0;
  for (const Case& c : cases) {
    const long growth = peakGrowth([&] { c.read(c.input); });
    const double ratio = static_cast<double>(growth) / static_cast<double>(c.input.size());
    worst = std::max(worst, ratio);
    std::printf("%-36s %9zu bytes in  %6.1f MB peak  %5.1f x\n", c.name, c.input.size(),
                static_cast<double>(growth) / 1e6, ratio);
  }
  std::printf("goal reader_memory %.2f (bound 20)\n", worst);
  return 0;
}
