/*
 * Wraps the SQLite C API so that failed calls to prepare, step, exec or open become DbError, and
 * handles are released by destructors. Db owns the single sqlite3 handle; a Connection locks its
 * mutex and hands out Statements that bind, step and read columns. A Statement does not hold the
 * lock itself, so use it only while its Connection lives.
 */
#include "store/db.h"

namespace vesmoro::store {

namespace {
// The extended code keeps the primary one in its low byte: a UNIQUE failure is 2067, and 2067 &
// 0xFF is 19, SQLITE_CONSTRAINT, which isConstraint() tests for.
[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  throw DbError(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : rc,
                std::string(what) + ": " + sqlite3_errmsg(db));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, "prepare");
}

// Clearing the source's pointer keeps its destructor from finalizing the same statement a second
// time.
Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), next_(o.next_) { o.stmt_ = nullptr; }

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(std::nullptr_t) {
  sqlite3_bind_null(stmt_, next_++);
  return *this;
}
Statement& Statement::bind(std::int64_t v) {
  sqlite3_bind_int64(stmt_, next_++, v);
  return *this;
}
Statement& Statement::bind(double v) {
  sqlite3_bind_double(stmt_, next_++, v);
  return *this;
}
Statement& Statement::bind(std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view may point into a temporary.
  sqlite3_bind_text(stmt_, next_++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc, "step");
}

int Statement::run() {
  while (step()) {
  }
  // sqlite3_changes counts the latest INSERT, UPDATE or DELETE on this handle, so after another
  // kind of statement it still reports an earlier one.
  return sqlite3_changes(db_);
}

bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::text(int col) const {
  const auto* p = sqlite3_column_text(stmt_, col);
  // Taking the length from SQLite keeps embedded zero bytes. NULL reads as an empty string;
  // optText tells the two apart.
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::optional<std::string> Statement::optText(int col) const {
  if (isNull(col)) return std::nullopt;
  return text(col);
}
std::optional<std::int64_t> Statement::optInteger(int col) const {
  if (isNull(col)) return std::nullopt;
  return integer(col);
}

// The mutex is recursive, so a thread that already holds a Connection can open another; other
// threads wait here.
Connection::Connection(Db& db) : lock_(db.mutex_), db_(db.db_) {}

Statement Connection::prepare(std::string_view sql) { return Statement(db_, sql); }

void Connection::exec(std::string_view sql) {
  char* err = nullptr;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : "exec failed";
    sqlite3_free(err);
    throw DbError(sqlite3_extended_errcode(db_), msg);
  }
}

std::int64_t Connection::changes() const { return sqlite3_changes(db_); }

Db::Db(const std::filesystem::path& file) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still leave a handle, which carries the message and must be closed after
    // the message is copied.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open database";
    sqlite3_close(db_);
    throw DbError(rc, msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  auto c = connect();
  // WAL keeps readers going during writes; synchronous=FULL makes every commit
  // durable, so a killed process loses at most the transaction in flight.
  c.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

Db::~Db() {
  if (db_) sqlite3_close(db_);
}

}  // namespace vesmoro::store
