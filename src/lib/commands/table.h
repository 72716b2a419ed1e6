#pragma once
// Every command the page may call (lib/commands/commands.def): its name, the lane it runs on and
// its handler. A name that is not here is refused.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "qr/screen_image.h"
#include "transfer/import.h"
#include "vault/session.h"

namespace qiro::host {

enum class Lane {
  Main,   // answered at once on the main thread
  Vault,  // the one serial worker for everything that opens, changes or locks the vault
  Read,   // reads of the committed vault; never waits for the vault lane
  Qr,     // QR decoding, on its own worker
};

// What a command does on arrival, on the main thread, before it is queued.
enum class Arrival {
  None,
  TakeAttempt,    // an unlock/create attempt takes its number in arrival order
  CancelAttempt,  // a running attempt drops its result
  DropOnLock,     // its reply becomes null when a lock or cancel arrives before it is sent
};

// What the host fetches on the main thread before the command runs on its lane.
enum class Source {
  None,
  Screen,      // a picture of the screen (desktop portal, else the X11 root window)
  Clipboard,   // the image on the system clipboard, when it holds no text
  ImportFile,  // an export the user chooses in the desktop's file chooser, read in the host
};

// A fetched picture: an image file's bytes, or the screen's pixels as the window system
// keeps them. Both are wiped: the picture of a setup code is a secret.
struct Picture {
  SecureBytes file;
  SecureBytes pixels;
  ScreenPixels layout;  // of `pixels`; its `data` is set when they are read
  // Work left for the command's lane (reading the screen, or the portal's file), run
  // before the picture is read; may fail like the command.
  std::function<void(Picture&)> load;
  std::string name;  // Source::ImportFile: the chosen file's name; `file` holds its bytes
};

// An export file the host read for the import view (a binary one never passes through the
// page): the page previews it by sending `token` as its text. Wiped when blank text, a
// lock or an import replaces it.
struct ChosenImportFile {
  std::mutex mutex;
  std::string token;  // empty when none
  WipingString bytes;
};

// What the handlers work on; one per page.
struct CommandContext {
  VaultSession& session;
  std::filesystem::path userDataDir;
  ImportDraft& importDraft;
  std::filesystem::path downloadDir;
  std::shared_ptr<ChosenImportFile> chosenFile = std::make_shared<ChosenImportFile>();
  // The revision of the view the page was last sent: raised by every change it is told of
  // (vault lane only).
  std::uint64_t revision = 0;
};

struct CommandCall {
  nlohmann::json args;        // always an object; handlers may move texts out of it
  std::uint64_t attempt = 0;  // Arrival::TakeAttempt
  std::shared_ptr<Picture> picture = nullptr;  // what the row's Source fetched
};

// A handler's answer: the reply, and a text for the system clipboard (written on the main
// thread before the reply goes out). Both may carry a code or a secret: wiped when dropped.
struct CommandReply {
  nlohmann::json value;
  std::string clipboard;
  std::string written;  // the reply already written as JSON text; sent in place of `value`

  // NOLINTBEGIN(google-explicit-constructor): a handler returns its JSON value, or nothing.
  CommandReply(nlohmann::json v = nullptr) : value(std::move(v)) {}
  CommandReply(std::nullptr_t) {}
  // NOLINTEND(google-explicit-constructor)
  CommandReply(CommandReply&&) noexcept = default;
  CommandReply& operator=(CommandReply&&) noexcept = default;
  ~CommandReply();
};

using Handler = CommandReply (*)(CommandContext&, CommandCall&);

struct CommandSpec {
  std::string_view name;
  Lane lane;
  Arrival arrival;
  Handler handler;            // none for norvo_window and auth_camera_frame (the bridge runs them)
  bool secret_reply = false;  // the reply holds a setup key: sent padded (lib/scheme_response.h)
  Source source = Source::None;
  bool secret_args =
      false;  // the arguments may hold a passphrase or a setup key (the page pads them)
};

// An entry the page may act on: a gone id fails with "Account no longer exists", an entry in
// the Trash is refused (the page never offers it).
[[nodiscard]] const Entry& liveEntry(const CommittedVault& vault, std::string_view id);

[[nodiscard]] std::span<const CommandSpec> commandTable();
[[nodiscard]] const CommandSpec* findCommand(std::string_view name);

// The handlers, by area.
namespace commands {
CommandReply start(CommandContext&, CommandCall&);
CommandReply storePath(CommandContext&, CommandCall&);
CommandReply submit(CommandContext&, CommandCall&);
CommandReply cancel(CommandContext&, CommandCall&);
CommandReply dispatch(CommandContext&, CommandCall&);
CommandReply view(CommandContext&, CommandCall&);
CommandReply idle(CommandContext&, CommandCall&);
CommandReply lock(CommandContext&, CommandCall&);
CommandReply codes(CommandContext&, CommandCall&);
CommandReply copy(CommandContext&, CommandCall&);
CommandReply entrySecret(CommandContext&, CommandCall&);
CommandReply saveEntry(CommandContext&, CommandCall&);
CommandReply linkEntry(CommandContext&, CommandCall&);
CommandReply transferQr(CommandContext&, CommandCall&);
CommandReply qrImage(CommandContext&, CommandCall&);
CommandReply screenQr(CommandContext&, CommandCall&);
CommandReply pasteQr(CommandContext&, CommandCall&);
CommandReply importPreview(CommandContext&, CommandCall&);
CommandReply importDecrypt(CommandContext&, CommandCall&);
CommandReply importAccounts(CommandContext&, CommandCall&);
CommandReply importFile(CommandContext&, CommandCall&);
CommandReply backup(CommandContext&, CommandCall&);
CommandReply restore(CommandContext&, CommandCall&);
CommandReply changePassphrase(CommandContext&, CommandCall&);
CommandReply exportPlaintext(CommandContext&, CommandCall&);
CommandReply exportEncrypted(CommandContext&, CommandCall&);
CommandReply transferBatch(CommandContext&, CommandCall&);
CommandReply clock(CommandContext&, CommandCall&);

// Applies and stores `action` (on the vault lane); the reply is the page's view change
// (lib/commands/view_change.h).
CommandReply storeChange(CommandContext& c, VaultAction action);

// Wipes the import draft's accounts and the chosen file, and retires the draft's revision.
void forgetImportDraft(CommandContext& c);
}  // namespace commands

// Runs a handler and turns its outcome into what goes back to the page: a UserError's
// message exactly, any other failure the empty text. Never throws.
struct CommandOutcome {
  bool ok = false;
  std::string text;       // JSON when ok, else the error text
  std::string clipboard;  // to write before replying, when not empty
  ~CommandOutcome();
};
[[nodiscard]] CommandOutcome runHandler(const CommandSpec& row, CommandContext& context,
                                        CommandCall& call) noexcept;

}  // namespace qiro::host
