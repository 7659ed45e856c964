// The yardstick for the write benchmark: one-row transactions on a bare
// SQLite file in WAL mode with synchronous=FULL, one after the other, rows
// shaped like a chat message. Prints the commits per second.
//
//   raw_sqlite FILE COUNT
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, channel_id TEXT NOT NULL, author_id TEXT NOT "
               "NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL, seq INTEGER);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO messages (id, channel_id, author_id, content, created_at) VALUES (?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  const int count = std::atoi(argv[2]);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, "7f1c2a6e-5d0b-4f7e-9a51-2b8c1d3e4f50", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, "0b6e3c1a-9f2d-4e8b-a7c5-1d2e3f4a5b6c", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "write benchmark message", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, i);
    if (sqlite3_step(insert) != SQLITE_DONE) return 1;
    sqlite3_reset(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f\n", count / seconds);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
