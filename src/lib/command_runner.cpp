#include "lib/command_runner.h"

#include <gtk/gtk.h>

#include <utility>

#include "base/secure.h"
#include "lib/identity.h"
#include "lib/picture_sources.h"
#include "lib/test_hooks.h"

namespace qiro::host {

namespace {

struct Job {
  const CommandSpec* row;
  CommandCall call;
  std::shared_ptr<PendingReply> reply;  // none for jobs nobody waits for
  CommandContext* context;
  CommandOutcome outcome;
  std::function<void()> task;  // in place of a command: work of its own and its answer
  std::function<void()> then;
  // Arrival::DropOnLock: the locks seen so far, and the count when the command arrived.
  std::shared_ptr<const std::uint64_t> locks = nullptr;
  std::uint64_t locks_on_arrival = 0;
};

// A lock or cancel came after the command: its reply no longer belongs to this page state.
bool overtaken(const Job& job) {
  return job.row != nullptr && job.row->arrival == Arrival::DropOnLock && job.locks &&
         *job.locks != job.locks_on_arrival;
}

std::filesystem::path downloadDir() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads != nullptr ? std::filesystem::path(downloads)
                              : std::filesystem::path(g_get_home_dir());
}

// The code as plain text, marked for clipboard managers that know the hint as a secret to
// keep out of their history.
void writeClipboard(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) throw std::runtime_error("no display");
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  g_value_set_string(&value, text.c_str());
  GBytes* hint = g_bytes_new_static("secret", 6);
  GdkContentProvider* providers[] = {
      gdk_content_provider_new_for_value(&value),
      gdk_content_provider_new_for_bytes("x-kde-passwordManagerHint", hint)};
  GdkContentProvider* content = gdk_content_provider_new_union(providers, 2);
  const gboolean ok = gdk_clipboard_set_content(gdk_display_get_clipboard(display), content);
  g_object_unref(content);
  g_bytes_unref(hint);
  g_value_unset(&value);
  if (!ok) throw std::runtime_error("the clipboard refused the code");
}

gboolean finish(gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  if (job->then) {
    job->then();
    return G_SOURCE_REMOVE;
  }
  if (!job->reply) return G_SOURCE_REMOVE;
  CommandOutcome& outcome = job->outcome;
  if (overtaken(*job)) {
    wipeString(outcome.text);
    outcome.ok = true;
    outcome.text = "null";
  }
  if (outcome.ok && !outcome.clipboard.empty()) {
    try {
      writeClipboard(outcome.clipboard);
    } catch (...) {
      job->reply->settle(BridgeOutcome::error(""));
      return G_SOURCE_REMOVE;
    }
  }
  // Moved, not copied: the reply takes the text over and overwrites it once sent.
  job->reply->settle(BridgeOutcome{outcome.ok, std::move(outcome.text)});
  return G_SOURCE_REMOVE;
}

void work(gpointer data, gpointer /*pool*/) {
  auto* job = static_cast<Job*>(data);
  if (job->task) {
    job->task();
  } else {
    if (const TestHooks* hooks = testHooks(); hooks != nullptr && hooks->beforeCommand != nullptr) {
      hooks->beforeCommand(job->row->name);
    }
    job->outcome = runHandler(*job->row, *job->context, job->call);
  }
  g_idle_add(finish, job);
}

}  // namespace

struct CommandRunner::State {
  const MainWindow& main;
  VaultSession session;
  ImportDraft importDraft;
  CommandContext context;
  GThreadPool* vault = nullptr;  // one thread: arrival order, one at a time
  GThreadPool* read = nullptr;
  GThreadPool* qr = nullptr;
  // Raised by every lock and cancel on arrival (main thread).
  std::shared_ptr<std::uint64_t> locks = std::make_shared<std::uint64_t>(0);
  // Gone with the state: a picture fetched late finds no runner to hand it to.
  std::shared_ptr<State*> self = std::make_shared<State*>(this);

  static SessionOptions options() {
    SessionOptions o;
    o.userDataDir = g_get_user_data_dir();
    o.downloadDir = downloadDir();
    return o;
  }

  explicit State(const MainWindow& m)
      : main(m),
        session(options()),
        context{session, g_get_user_data_dir(), importDraft, downloadDir()} {
    vault = g_thread_pool_new(work, nullptr, 1, FALSE, nullptr);
    read = g_thread_pool_new(work, nullptr, 2, FALSE, nullptr);
    qr = g_thread_pool_new(work, nullptr, 1, FALSE, nullptr);
  }

  ~State() {
    // Drop what is queued, wait for what runs; then the session's destructor wipes it.
    g_thread_pool_free(qr, TRUE, TRUE);
    g_thread_pool_free(read, TRUE, TRUE);
    g_thread_pool_free(vault, TRUE, TRUE);
  }

  // Fetches the row's picture, then queues the job on its lane (or answers at once).
  void fetch(const CommandSpec& row, std::unique_ptr<Job> job) {
    auto waiting = std::make_shared<std::unique_ptr<Job>>(std::move(job));
    std::weak_ptr<State*> runner = self;
    const Lane lane = row.lane;
    const Source source = row.source;
    PictureDone done = [waiting, runner, lane](PictureOutcome outcome) {
      std::unique_ptr<Job> fetched = std::move(*waiting);
      const auto state = runner.lock();
      if (!fetched || !state) return;
      // Read even when a lock came meanwhile: the portal's file is removed once read, and
      // the reply then becomes null.
      if (outcome.kind == PictureOutcome::Kind::Ready) {
        fetched->call.picture = std::move(outcome.picture);
        g_thread_pool_push((*state)->poolFor(lane), fetched.release(), nullptr);
        return;
      }
      fetched->outcome.ok = outcome.kind != PictureOutcome::Kind::Failed;
      fetched->outcome.text = fetched->outcome.ok ? "null" : outcome.message;
      finish(fetched.release());
    };
    GtkWindow* window = main.window;
    if (window == nullptr) {
      done({PictureOutcome::Kind::Failed, nullptr, ""});
    } else if (source == Source::Screen) {
      fetchScreen(window, std::move(done));
    } else if (source == Source::ImportFile) {
      fetchImportFile(window, std::move(done));
    } else {
      fetchClipboardImage(window, std::move(done));
    }
  }

  GThreadPool* poolFor(Lane lane) const {
    switch (lane) {
      case Lane::Vault:
        return vault;
      case Lane::Read:
        return read;
      case Lane::Qr:
        return qr;
      case Lane::Main:
        break;
    }
    return nullptr;
  }
};

CommandRunner::CommandRunner(const MainWindow& main) : state_(std::make_unique<State>(main)) {}

CommandRunner::~CommandRunner() = default;

void CommandRunner::run(const CommandSpec& row, BridgeCall call,
                        std::shared_ptr<PendingReply> reply) {
  auto job = std::make_unique<Job>(Job{
      &row, CommandCall{std::move(call.args), 0}, std::move(reply), &state_->context, {}, {}, {}});
  // Taken here, in arrival order, so that a later auth_cancel overtakes a running attempt.
  if (row.arrival == Arrival::TakeAttempt) job->call.attempt = state_->session.beginAttempt();
  if (row.arrival == Arrival::CancelAttempt) {
    state_->session.cancelAttempt();
    ++*state_->locks;
  }
  if (row.arrival == Arrival::DropOnLock) {
    job->locks = state_->locks;
    job->locks_on_arrival = *state_->locks;
  }
  if (row.source != Source::None) {
    state_->fetch(row, std::move(job));
    return;
  }

  if (GThreadPool* pool = state_->poolFor(row.lane)) {
    g_thread_pool_push(pool, job.release(), nullptr);
    return;
  }
  job->outcome = runHandler(row, state_->context, job->call);
  finish(job.release());
}

void CommandRunner::runOnQrLane(std::function<void()> task, std::function<void()> then) {
  auto job = std::make_unique<Job>(Job{nullptr,
                                       CommandCall{nlohmann::json::object(), 0},
                                       nullptr,
                                       &state_->context,
                                       {},
                                       std::move(task),
                                       std::move(then)});
  g_thread_pool_push(state_->qr, job.release(), nullptr);
}

void CommandRunner::discard() {
  const CommandSpec* lock = findCommand("auth_lock");
  state_->session.cancelAttempt();
  ++*state_->locks;
  auto job = std::make_unique<Job>(
      Job{lock, CommandCall{nlohmann::json::object(), 0}, nullptr, &state_->context, {}, {}, {}});
  g_thread_pool_push(state_->vault, job.release(), nullptr);
}

}  // namespace qiro::host
