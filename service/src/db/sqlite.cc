/*
 * RAII wrappers over the SQLite C API. A Connection opens the file with WAL, full sync, foreign
 * keys and a busy timeout, and caches compiled statements by their SQL text; each Statement takes
 * its compiled statement out of that cache when built and gives it back, reset and unbound, when
 * destroyed. A Transaction issues BEGIN IMMEDIATE and rolls back in its destructor unless commit()
 * ran. Every failing SQLite call throws DbError with SQLite's own message.
 */
#include "db/sqlite.h"

#include <utility>

namespace vemtra::service::db {
namespace {

// SQLite leaves the handle null only when it could not allocate one, so there is no message to ask
// for then.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw DbError(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// How long a connection waits on another connection's or process's lock before the call fails with
// a busy error.
constexpr int kBusyTimeoutMs = 10'000;

}  // namespace

Connection::Connection(const std::filesystem::path& file, clock::Clock clock)
    : clock_(std::move(clock)) {
  // NOMUTEX drops SQLite's per-connection lock, so one connection must never be used by two
  // threads at once; Database keeps that through write_mutex_ and the leases.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open can still return a handle that must be closed; closing a null handle does
    // nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("open " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  exec("PRAGMA journal_mode=WAL");
  // FULL: a clip whose create was answered survives a crash of the machine,
  // not only of the process.
  exec("PRAGMA synchronous=FULL");
  // This setting belongs to the connection, not the file, so every connection must set it.
  exec("PRAGMA foreign_keys=ON");
}

Connection::~Connection() {
  // Statements are finalized first, because sqlite3_close refuses to close a connection that still
  // has unfinalized statements.
  for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* Connection::take_prepared(std::string_view sql) {
  // The statement is taken out of the map, so a second Statement of the same text made while this
  // one is live gets its own fresh prepare instead of sharing.
  const auto it = prepared_.find(std::string(sql));
  if (it != prepared_.end()) {
    auto* stmt = it->second;
    prepared_.erase(it);
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK) {
    fail(db_, "prepare");
  }
  return stmt;
}

void Connection::give_back(std::string_view sql, sqlite3_stmt* stmt) {
  // Resetting and clearing bindings means the next user starts before the first row with every
  // parameter null.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // A second statement of the same text (nested use) is not kept.
  if (!prepared_.emplace(std::string(sql), stmt).second) sqlite3_finalize(stmt);
}

void Connection::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw DbError(std::string("exec: ") + message);
  }
}

Statement::Statement(Connection& connection, std::string_view sql)
    : connection_(connection), sql_(sql), stmt_(connection.take_prepared(sql)) {}

Statement::~Statement() { connection_.give_back(sql_, stmt_); }

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(connection_.handle(), "bind");
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes now, so the view may point into a temporary.
Statement& Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    fail(connection_.handle(), "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(connection_.handle(), "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, nullptr);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, nullptr);
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as busy or a constraint failure, throws.
  fail(connection_.handle(), "step");
}

// Steps until SQLITE_DONE, dropping any rows.
void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  // sqlite3_column_text is called before sqlite3_column_bytes so the byte count is that of the
  // UTF-8 text; a NULL column gives an empty string, which maybe_text tells apart.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data != nullptr
             ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

std::optional<std::string> Statement::maybe_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  // IMMEDIATE takes the write lock at the start, so a clash with another writer appears here,
  // after the busy timeout, not partway through fn.
  connection_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  // sqlite3_exec is called directly instead of exec(), because a throw from a destructor would end
  // the program; a failed rollback is ignored.
  if (!done_) sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  connection_.exec("COMMIT");
  // done_ is set only after COMMIT succeeds, so a COMMIT that throws is still rolled back by the
  // destructor.
  done_ = true;
}

}  // namespace vemtra::service::db
