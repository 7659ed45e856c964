#include "store/migrations.h"

#include <algorithm>
#include <set>

#include "core/clock.h"

namespace vesmoro::store {

int currentSchemaVersion(Db& db) {
  auto c = db.connect();
  c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  auto st = c.query("SELECT COALESCE(MAX(version), 0) FROM schema_version");
  st.step();
  return static_cast<int>(st.integer(0));
}

int applyMigrations(Db& db, const std::vector<Migration>& migrations) {
  std::vector<const Migration*> ordered;
  std::set<int> seen;
  for (const auto& m : migrations) {
    if (!seen.insert(m.version).second)
      throw std::runtime_error("two migrations share version " + std::to_string(m.version));
    ordered.push_back(&m);
  }
  std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->version < b->version; });

  // Every version not yet recorded runs, not only those above the highest:
  // a domain's migration numbered below another domain's newer one (say 2xx
  // arriving after 3xx was applied) must still be applied on existing data.
  currentSchemaVersion(db);  // makes sure schema_version exists
  std::set<int> recorded;
  {
    auto c = db.connect();
    auto st = c.query("SELECT version FROM schema_version");
    while (st.step()) recorded.insert(static_cast<int>(st.integer(0)));
  }
  int applied = 0;
  for (const auto* m : ordered) {
    if (recorded.count(m->version)) continue;
    try {
      db.transaction([&](Connection& c) {
        c.exec(m->sql);
        c.run("INSERT INTO schema_version (version, name, applied_at) VALUES (?, ?, ?)", m->version, m->name,
              clock::nowIso());
        return 0;
      });
    } catch (const std::exception& e) {
      throw std::runtime_error("migration " + std::to_string(m->version) + " (" + m->name + ") failed: " + e.what());
    }
    ++applied;
  }
  return applied;
}

}  // namespace vesmoro::store
