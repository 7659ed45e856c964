/*
 * Exercises the migration runner and the transaction wrapper against real SQLite files, each in
 * its own temporary directory. A migration is a version, a name and SQL text; applyMigrations
 * returns how many it ran, and the tests then query the tables to confirm the effect. The common
 * rule is all or nothing: a migration or transaction that fails leaves no rows or tables behind.
 */
#include <gtest/gtest.h>

#include "store/db.h"
#include "store/migrations.h"
#include "temp_dir.h"

using namespace vesmoro;
using store::Migration;

namespace {
// Reads the first column of the first row, so the query must yield a row, as COUNT(*) does. It
// opens its own connection and therefore sees committed data only.
int count(store::Db& db, const std::string& sql) {
  auto c = db.connect();
  auto st = c.query(sql);
  st.step();
  return static_cast<int>(st.integer(0));
}
}  // namespace

TEST(Migrations, AppliedInVersionOrderOnceEach) {
  test_support::TempDir dir;
  store::Db db(dir.path() / "db.sqlite");
  // Given out of order: 2 depends on the table made by 1.
  std::vector<Migration> list{{2, "fill", "INSERT INTO t VALUES (1);"}, {1, "create", "CREATE TABLE t (x INTEGER);"}};
  EXPECT_EQ(store::applyMigrations(db, list), 2);
  EXPECT_EQ(store::currentSchemaVersion(db), 2);
  EXPECT_EQ(store::applyMigrations(db, list), 0);
  // Still one row, so the second run did not repeat the insert.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t"), 1);

  list.push_back({3, "more", "INSERT INTO t VALUES (2);"});
  EXPECT_EQ(store::applyMigrations(db, list), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t"), 2);
}

TEST(Migrations, AVersionBelowTheHighestRecordedStillRuns) {
  test_support::TempDir dir;
  store::Db db(dir.path() / "db.sqlite");
  EXPECT_EQ(store::applyMigrations(db, {{1, "create", "CREATE TABLE t (x INTEGER);"}, {300, "late", "INSERT INTO t VALUES (300);"}}), 2);
  // A newer build brings 200, numbered between the two already applied.
  std::vector<Migration> list{{1, "create", "CREATE TABLE t (x INTEGER);"},
                              {200, "middle", "INSERT INTO t VALUES (200);"},
                              {300, "late", "INSERT INTO t VALUES (300);"}};
  // 300 is already recorded, yet 200 runs: what is pending depends on which versions are recorded,
  // not on the highest one.
  EXPECT_EQ(store::applyMigrations(db, list), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t WHERE x = 200"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t"), 2);
  EXPECT_EQ(store::applyMigrations(db, list), 0);
}

TEST(Migrations, FailingMigrationLeavesNoTraceAndStopsTheRun) {
  test_support::TempDir dir;
  store::Db db(dir.path() / "db.sqlite");
  // Version 2 creates a table and then fails on a missing one, so its first statement must be
  // undone too. Version 1 stays applied, and version 3 is not reached.
  std::vector<Migration> list{{1, "create", "CREATE TABLE t (x INTEGER);"},
                              {2, "broken", "CREATE TABLE half (y INTEGER); INSERT INTO missing VALUES (1);"},
                              {3, "after", "CREATE TABLE later (z INTEGER);"}};
  EXPECT_THROW(store::applyMigrations(db, list), std::runtime_error);
  EXPECT_EQ(store::currentSchemaVersion(db), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('half', 'later')"), 0);
}

TEST(Migrations, DuplicateVersionsAreRefused) {
  test_support::TempDir dir;
  store::Db db(dir.path() / "db.sqlite");
  // Both statements are valid SQL, so the repeated version number is the cause of the refusal.
  EXPECT_THROW(store::applyMigrations(db, {{1, "a", "SELECT 1;"}, {1, "b", "SELECT 2;"}}), std::runtime_error);
}

TEST(Migrations, EmbeddedSchemaAppliesToAFreshDatabaseAndSurvivesReopening) {
  test_support::TempDir dir;
  const auto file = dir.path() / "db.sqlite";
  const auto& all = store::embeddedMigrations();
  ASSERT_FALSE(all.empty());
  {
    store::Db db(file);
    EXPECT_EQ(store::applyMigrations(db, all), static_cast<int>(all.size()));
    auto c = db.connect();
    auto st = c.query("PRAGMA journal_mode");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "wal");
  }
  store::Db reopened(file);
  EXPECT_EQ(store::applyMigrations(reopened, all), 0);
  // Holds only while the embedded list ends with its highest version.
  EXPECT_EQ(store::currentSchemaVersion(reopened), all.back().version);
}

TEST(Db, TransactionRollsBackOnFailedResultAndOnThrow) {
  test_support::TempDir dir;
  store::Db db(dir.path() / "db.sqlite");
  db.connect().exec("CREATE TABLE t (x INTEGER UNIQUE)");
  // The explicit Status return type lets the lambda return an ApiError. The insert itself
  // succeeds; the failed result is what rolls it back.
  auto refused = db.transaction([](store::Connection& c) -> Status {
    c.run("INSERT INTO t VALUES (?)", 1);
    return ApiError::badRequest("x");
  });
  EXPECT_FALSE(refused);
  EXPECT_THROW(db.transaction([](store::Connection& c) {
                 c.run("INSERT INTO t VALUES (?)", 2);
                 c.run("INSERT INTO t VALUES (?)", 2);  // UNIQUE violation
                 // Never reached, but it gives the lambda a result type.
                 return 0;
               }),
               store::DbError);
  // Zero rows means the successful inserts of 1 and 2 were both undone.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t"), 0);
  try {
    // One statement inserts the same value twice, so it breaks the UNIQUE rule even on an empty
    // table.
    db.connect().run("INSERT INTO t VALUES (1), (1)");
    FAIL() << "constraint not reported";
  } catch (const store::DbError& e) {
    EXPECT_TRUE(e.isConstraint());
  }
}
