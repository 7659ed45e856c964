#pragma once
// Numbered SQL files from service/migrations/, embedded at build time and
// applied in order, one transaction each, recorded in schema_version.
#include <string>
#include <vector>

#include "store/db.h"

namespace vesmoro::store {

struct Migration {
  int version;
  std::string name;
  std::string sql;
};

/// The migrations compiled into this binary, ordered by version.
const std::vector<Migration>& embeddedMigrations();

/// Applies, in version order, every migration not yet recorded. Throws on a
/// duplicate version or a failing migration (which leaves no trace behind).
/// Returns the number applied.
int applyMigrations(Db& db, const std::vector<Migration>& migrations);

int currentSchemaVersion(Db& db);

}  // namespace vesmoro::store
