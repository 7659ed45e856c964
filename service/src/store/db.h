#pragma once
// One SQLite connection in WAL mode, shared by every request thread. A
// Connection object holds the database lock for its lifetime, so statements
// and transactions of one request never interleave with another's.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace vesmoro::store {

/// A failure of SQLite itself; reaches the client as a 500 unless caught.
class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  /// UNIQUE, FOREIGN KEY, CHECK: callers turn these into 409 or 400 answers.
  bool isConstraint() const { return (code_ & 0xFF) == SQLITE_CONSTRAINT; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  /// Binds the next positional parameter (1-based order of the calls).
  Statement& bind(std::nullptr_t);
  Statement& bind(std::int64_t v);
  Statement& bind(int v) { return bind(static_cast<std::int64_t>(v)); }
  Statement& bind(bool v) { return bind(static_cast<std::int64_t>(v ? 1 : 0)); }
  Statement& bind(double v);
  Statement& bind(std::string_view v);
  Statement& bind(const std::string& v) { return bind(std::string_view(v)); }
  Statement& bind(const char* v) { return bind(std::string_view(v)); }
  template <class T>
  Statement& bind(const std::optional<T>& v) {
    return v ? bind(*v) : bind(nullptr);
  }
  template <class... A>
  Statement& bindAll(A&&... args) {
    (bind(std::forward<A>(args)), ...);
    return *this;
  }

  /// Steps once: true while a row is available.
  bool step();
  /// Steps to the end; returns the number of rows changed.
  int run();

  bool isNull(int col) const;
  std::int64_t integer(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::optional<std::string> optText(int col) const;
  std::optional<std::int64_t> optInteger(int col) const;
  bool boolean(int col) const { return integer(col) != 0; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int next_ = 1;
};

class Db;

/// Exclusive access to the database for as long as it lives.
class Connection {
 public:
  explicit Connection(Db& db);
  Statement prepare(std::string_view sql);
  /// Runs a statement with parameters; returns the number of changed rows.
  template <class... A>
  int run(std::string_view sql, A&&... args) {
    auto st = prepare(sql);
    st.bindAll(std::forward<A>(args)...);
    return st.run();
  }
  /// Prepares and binds a query; step() through its rows.
  template <class... A>
  Statement query(std::string_view sql, A&&... args) {
    auto st = prepare(sql);
    st.bindAll(std::forward<A>(args)...);
    return st;
  }
  /// Executes one or more statements without parameters.
  void exec(std::string_view sql);
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  sqlite3* db_;
};

class Db {
 public:
  explicit Db(const std::filesystem::path& file);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Connection connect() { return Connection(*this); }

  /// Runs fn(Connection&) inside BEGIN IMMEDIATE ... COMMIT. Rolls back when fn
  /// throws or returns a failed Result, so a refused request changes nothing.
  template <class F>
  auto transaction(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    Connection c(*this);
    c.exec("BEGIN IMMEDIATE");
    try {
      auto result = fn(c);
      if constexpr (requires { result.ok(); }) {
        if (!result.ok()) {
          c.exec("ROLLBACK");
          return result;
        }
      }
      c.exec("COMMIT");
      return result;
    } catch (...) {
      sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  friend class Connection;
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

}  // namespace vesmoro::store
