// Database: the service's SQLite file shared by the server's threads and by
// admin commands of other processes. Writes are serialised through one
// connection (and, across processes, SQLite's lock with a busy timeout);
// reads use a small pool of connections, each read in its own snapshot.
//
// Thread-safe: read() and write() may be called from any thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"

namespace vemtra::service::db {

// The ApiError a failing database operation answers with; the cause goes to
// the server's log, never to the caller.
ApiError internal_error(const std::exception& cause);

class Database {
 public:
  // Opens the file, creating the tables on first use and bringing a file of
  // an older layout up to date; every connection reads the time from
  // `clock`. Fails with status 500 when the file cannot be opened or has a
  // newer layout.
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& file, int readers = 4,
                                                const clock::Clock& clock = clock::wall_clock());

  // Called after each commit with the accounts it changed (possibly none),
  // on the writing thread while other writes wait; it must not write. Set
  // before the first write.
  using CommitListener = std::function<void(const std::set<std::string>& accounts)>;
  void on_commit(CommitListener listener) { on_commit_ = std::move(listener); }

  // Runs fn(Connection&) -> Result<T> inside one read snapshot.
  template <typename Fn>
  auto read(Fn&& fn) -> std::invoke_result_t<Fn, Connection&> {
    Lease lease(*this);
    try {
      lease.connection().exec("BEGIN");
      auto result = fn(lease.connection());
      lease.connection().exec("COMMIT");
      return result;
    } catch (const std::exception& e) {
      sqlite3_exec(lease.connection().handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      return internal_error(e);
    }
  }

  // Runs fn(Connection&) -> Result<T> inside one write transaction, which is
  // committed when fn answers a value and rolled back when it answers an
  // error or fails. After a commit, the accounts fn noted
  // (Connection::note_change) go to the commit listener.
  template <typename Fn>
  auto write(Fn&& fn) -> std::invoke_result_t<Fn, Connection&> {
    std::lock_guard lock(write_mutex_);
    try {
      writer_->take_noted();  // left by a write that failed
      Transaction tx(*writer_);
      auto result = fn(*writer_);
      if (result) {
        tx.commit();
        if (on_commit_) on_commit_(writer_->take_noted());
      }
      return result;
    } catch (const std::exception& e) {
      return internal_error(e);
    }
  }

 private:
  class Lease {
   public:
    explicit Lease(Database& db);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& connection() { return *connection_; }

   private:
    Database& db_;
    std::unique_ptr<Connection> connection_;
  };

  Database() = default;

  std::mutex write_mutex_;
  std::unique_ptr<Connection> writer_;  // guarded by write_mutex_
  CommitListener on_commit_;
  std::mutex pool_mutex_;
  std::condition_variable pool_ready_;
  std::vector<std::unique_ptr<Connection>> idle_readers_;  // guarded by pool_mutex_
};

}  // namespace vemtra::service::db
