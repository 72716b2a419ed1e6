#pragma once
// The queue through which every change of an unlocked vault passes. One worker thread
// applies the actions strictly one at a time, in the order they were dispatched; each result
// becomes the committed document only after `persist` has stored it. A failure at any step
// leaves the committed document as it was and reaches the caller as the future's exception
// (a UserError carries the message to show).
//
// Thread safety: every member may be called from any thread. `persist` and exclusive jobs
// run on the worker thread; they must not wait on this dispatcher's futures or idle()
// (that would wait on themselves), nor destroy the dispatcher. The documents it holds are
// overwritten when dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "vault/actions.h"
#include "vault/document.h"

namespace qiro {

class VaultDispatcher {
 public:
  // Stores a new document (encrypts and writes it); throws on failure.
  using Persist = std::function<void(const VaultDocument&)>;

  // Validates the initial (committed) document with parseVault; throws its ValidationError.
  VaultDispatcher(const VaultDocument& committed, Persist persist);
  // For a document parseVault has just accepted (a vault as it was opened): checking it again
  // would repeat that answer, and on a large vault costs as much as the rest of the unlock.
  struct AlreadyValidated {};
  VaultDispatcher(const VaultDocument& committed, Persist persist, AlreadyValidated);
  // Closes, lets the worker fail what is still queued, and joins it.
  ~VaultDispatcher();
  VaultDispatcher(const VaultDispatcher&) = delete;
  VaultDispatcher& operator=(const VaultDispatcher&) = delete;

  // Queues the action. The future yields a copy of the new committed document, or throws
  // the failure of applyAction or persist, or UserError("Vault is locked") when the action
  // starts after close().
  [[nodiscard]] std::future<VaultDocument> dispatch(VaultAction action);
  // The same, reporting on the worker thread instead: exactly one of the two arguments is
  // set (a null exception_ptr means success).
  using Completion = std::function<void(std::exception_ptr, const VaultDocument*)>;
  void dispatch(VaultAction action, Completion done);

  // A copy of the committed document as it is now (between actions, never half-applied).
  [[nodiscard]] VaultDocument snapshot() const;

  // Blocks until every action dispatched before the call has finished, however it ended.
  void idle();
  // The same as a future, for callers that must not block.
  [[nodiscard]] std::future<void> whenIdle();

  // Every action that starts from now on fails with "Vault is locked"; the held document
  // keeps its version and preferences but drops its entries. Call idle() first to let the
  // actions already dispatched finish.
  void close();
  [[nodiscard]] bool closed() const;

  // Runs `job` on the worker as one turn of the queue: after every action dispatched before
  // it, and with no action applied or persisted until it returns. It receives the committed
  // document. The passphrase change uses this to take its snapshot, re-encrypt, write and
  // replace the key without another save slipping in between. A job that starts after
  // close() is not run; its future throws UserError("Vault is locked"). Whatever the job
  // throws reaches the future.
  template <class F>
  auto exclusive(F job) -> std::future<std::invoke_result_t<F&, const VaultDocument&>> {
    using R = std::invoke_result_t<F&, const VaultDocument&>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    auto shared = std::make_shared<F>(std::move(job));
    enqueue([promise, shared](const VaultDocument* committed) {
      try {
        if (!committed) throw lockedError();
        if constexpr (std::is_void_v<R>) {
          (*shared)(*committed);
          promise->set_value();
        } else {
          promise->set_value((*shared)(*committed));
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future;
  }

 private:
  // A job receives the committed document, or nullptr once the dispatcher is closed.
  using Job = std::function<void(const VaultDocument*)>;
  void enqueue(Job job);
  void run();
  static UserError lockedError();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::shared_ptr<const VaultDocument> committed_;  // replaced whole, never changed
  Persist persist_;
  bool closed_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace qiro
