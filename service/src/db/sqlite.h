// Thin RAII layer over SQLite: a connection, prepared statements with
// positional binding, and immediate (write) transactions. Every SQL text is
// a constant with ? parameters; values never enter the text.
//
// Failures of SQLite raise DbError inside this layer and the model code that
// drives it; Database::read/write (database.h) turn them into ApiError values
// before they leave the model.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/clock.h"

namespace vemtra::service::db {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  // Opens (creating) the database file with WAL, foreign keys and a busy
  // timeout long enough for the admin and the server to share it. `clock`
  // is the time the records written through it are stamped with.
  explicit Connection(const std::filesystem::path& file, clock::Clock clock = clock::wall_clock());
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql);
  sqlite3* handle() const { return db_; }
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  clock::TimePoint now() const { return clock_(); }

  // Names an account whose change feed or pairing requests the write in
  // progress changes; Database::write tells its listener once it commits.
  void note_change(const std::string& account) { noted_.insert(account); }
  std::set<std::string> take_noted() { return std::exchange(noted_, {}); }

 private:
  friend class Statement;
  // Prepared statements kept for reuse, by SQL text: a poll of the change
  // feed runs the same few statements thousands of times a second.
  sqlite3_stmt* take_prepared(std::string_view sql);
  void give_back(std::string_view sql, sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  clock::Clock clock_;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
  std::set<std::string> noted_;
};

// One prepared statement, made where it is used; the connection keeps it
// for the next use of the same SQL. Binding is positional from 1; bind()
// chains.
class Statement {
 public:
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) {
    return bind(index, static_cast<std::int64_t>(value ? 1 : 0));
  }
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value);

  // Binds every argument in order, starting at 1.
  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row; false when there are no more.
  bool step();
  // Runs a statement that answers no rows.
  void run();
  void reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  std::string text(int column) const;
  std::optional<std::string> maybe_text(int column) const;

 private:
  Connection& connection_;
  std::string sql_;  // the text it is kept under; callers may pass temporaries
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back unless commit() ran.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace vemtra::service::db
