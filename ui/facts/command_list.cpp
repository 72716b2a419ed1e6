// Writes the page's list of the host's commands (ui/src/generated/commands.ts) from the host's
// own list, src/lib/commands/commands.def: the names, and those whose bodies the page pads.
//
//   qiro-command-list OUT          writes OUT
//   qiro-command-list --check OUT  exit 1 when OUT is not what would be written
#include <sstream>
#include <string>
#include <string_view>

#include "ui/facts/generated_module.h"

namespace {

struct Command {
  std::string_view name;
  bool secret_args;
};

#define QIRO_COMMAND(name, lane, arrival, handler, secret_reply, source, secret_args) \
  Command{#name, secret_args},
constexpr Command kCommands[] = {
#include "lib/commands/commands.def"
};
#undef QIRO_COMMAND

std::string module() {
  std::ostringstream out;
  out << "// Made by ui/facts/command_list.cpp from the host's command list\n"
         "// (src/lib/commands/commands.def); do not edit. Every build bundles a fresh copy; the\n"
         "// test ui_commands fails when this one is stale (it says how to refresh it).\n\n"
         "/** Every command the host answers. */\nexport const COMMANDS = [\n";
  for (const Command& c : kCommands) out << "  '" << c.name << "',\n";
  out << "] as const;\n\n"
         "/** The commands whose arguments may hold a passphrase or a setup key. */\n"
         "export const SECRET_ARGS = [\n";
  for (const Command& c : kCommands) {
    if (c.secret_args) out << "  '" << c.name << "',\n";
  }
  out << "] as const;\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  return qiro::facts::writeOrCheck(argc, argv, module(), "the host's command list");
}
