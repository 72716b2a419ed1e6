#include "lib/auth_commands.h"

#include <glib.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/identity.h"

#if QIRO_HOST_HAS_SESSION
#include "vault/secure.h"
#include "vault/session.h"
#include "vault/store.h"
#endif

namespace qiro::host {

namespace {

struct Job {
  std::function<BridgeOutcome()> work;
  std::shared_ptr<PendingReply> reply;  // none for jobs nobody waits for
  BridgeOutcome outcome;
};

void runJob(gpointer data, gpointer /*pool*/) {
  auto* job = static_cast<Job*>(data);
  job->outcome = job->work();
  g_idle_add(
      +[](gpointer d) -> gboolean {
        auto* finished = static_cast<Job*>(d);
        if (finished->reply) finished->reply->settle(finished->outcome);
        delete finished;
        return G_SOURCE_REMOVE;
      },
      job);
}

#if QIRO_HOST_HAS_SESSION
std::filesystem::path downloadDir() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads != nullptr ? std::filesystem::path(downloads)
                              : std::filesystem::path(g_get_home_dir());
}

// Moves a text argument out of the arguments, so that only one copy remains to wipe.
// Overwrites every text in a JSON value (a dispatched `put` carries a setup secret).
void wipeJson(nlohmann::json& value) noexcept {
  if (value.is_string()) {
    qiro::wipeString(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipeJson(item);
  }
}

std::string takeText(nlohmann::json& args, const char* name, bool required) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) {
    if (required) throw std::invalid_argument(std::string("missing ") + name);
    return {};
  }
  if (!it->is_string()) throw std::invalid_argument(std::string(name) + " is not a text");
  std::string text;
  text.swap(it->get_ref<std::string&>());
  return text;
}
#endif

}  // namespace

struct AuthCommands::State {
  GThreadPool* pool = nullptr;
#if QIRO_HOST_HAS_SESSION
  std::shared_ptr<qiro::VaultSession> session;
#endif

  void queue(std::function<BridgeOutcome()> work, std::shared_ptr<PendingReply> reply) {
    auto* job = new Job{std::move(work), std::move(reply), {}};
    g_thread_pool_push(pool, job, nullptr);
  }
};

AuthCommands::AuthCommands() : state_(std::make_unique<State>()) {
  // One thread: the session sees calls in the order the page made them.
  state_->pool = g_thread_pool_new(runJob, nullptr, 1, FALSE, nullptr);
#if QIRO_HOST_HAS_SESSION
  qiro::SessionOptions options;
  options.userDataDir = g_get_user_data_dir();
  options.downloadDir = downloadDir();
  state_->session = std::make_shared<qiro::VaultSession>(std::move(options));
#endif
}

AuthCommands::~AuthCommands() {
  // Drop what is queued, wait for what runs; the session's destructor wipes it.
  g_thread_pool_free(state_->pool, TRUE, TRUE);
}

bool AuthCommands::handles(std::string_view command) {
  return command.starts_with("auth_");
}

void AuthCommands::discard() {
#if QIRO_HOST_HAS_SESSION
  state_->session->cancelAttempt();
  auto session = state_->session;
  state_->queue(
      [session] {
        session->lock();
        return BridgeOutcome::reply(nullptr);
      },
      nullptr);
#endif
}

void AuthCommands::run(BridgeCall call, std::shared_ptr<PendingReply> reply) {
#if QIRO_HOST_HAS_SESSION
  auto session = state_->session;
  const std::string& cmd = call.cmd;
  if (cmd == "auth_cancel") {
    reply->settle(runCommand([&] {
      session->cancelAttempt();
      return nlohmann::json(nullptr);
    }));
    return;
  }
  if (cmd == "auth_start") {
    state_->queue([session] { return runCommand([&] { return nlohmann::json{{"hasVault", session->start()}}; }); },
                  std::move(reply));
    return;
  }
  if (cmd == "auth_store_path") {
    // Shown when the store cannot be read, so the user can find the file; never opened here.
    reply->settle(runCommand([&] {
      return nlohmann::json{{"path", qiro::VaultStore::pathFor(g_get_user_data_dir()).string()}};
    }));
    return;
  }
  if (cmd == "auth_submit") {
    // The attempt is taken now, in arrival order, so a later auth_cancel overtakes it.
    const std::uint64_t attempt = session->beginAttempt();
    auto args = std::make_shared<nlohmann::json>(std::move(call.args));
    state_->queue(
        [session, attempt, args] {
          return runCommand([&] {
            std::string passphrase = takeText(*args, "passphrase", true);
            std::string confirmation = takeText(*args, "confirmation", false);
            struct Wipe {
              std::string& a;
              std::string& b;
              ~Wipe() {
                qiro::wipeString(a);
                qiro::wipeString(b);
              }
            } wipe{passphrase, confirmation};
            auto view = session->submit(attempt, passphrase, confirmation);
            return view ? std::move(*view) : nlohmann::json(nullptr);
          });
        },
        std::move(reply));
    return;
  }
  if (cmd == "auth_dispatch") {
    auto args = std::make_shared<nlohmann::json>(std::move(call.args));
    state_->queue(
        [session, args] {
          return runCommand([&] {
            struct Wipe {
              nlohmann::json& value;
              ~Wipe() { wipeJson(value); }
            } wipe{*args};
            auto action = args->find("action");
            if (action == args->end() || !action->is_object()) {
              throw std::invalid_argument("action is not an object");
            }
            return session->dispatch(*action);
          });
        },
        std::move(reply));
    return;
  }
  if (cmd == "auth_idle") {
    state_->queue([session] { return runCommand([&] { session->idle(); return nlohmann::json(nullptr); }); },
                  std::move(reply));
    return;
  }
  if (cmd == "auth_lock") {
    session->cancelAttempt();
    state_->queue([session] { return runCommand([&] { session->lock(); return nlohmann::json(nullptr); }); },
                  std::move(reply));
    return;
  }
  reply->settle(BridgeOutcome::error(""));
#else
  // The vault session is not part of this build yet: every auth command fails internally.
  (void)call;
  reply->settle(BridgeOutcome::error(""));
#endif
}

}  // namespace qiro::host
