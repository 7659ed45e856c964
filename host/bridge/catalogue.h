#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/permissions.h"

namespace vesmoro::bridge {

// Ordered so that the keys of `fields` keep the order the page sent them in.
using Json = nlohmann::ordered_json;

/// The JSON type an argument must have.
enum class ArgType {
  String,
  Boolean,
  Number,
  Integer,
  Object,
  StringMap,    // object whose values are all strings
  StringList,   // array of strings
  ByteArray,    // array of integers 0..255, or binary bytes staged by the page's bridge
  Channel,      // an event channel made by window.__VESMORO_HOST__.channel()
  EventTarget,  // a label string or an object with a "kind"
  Any,
};

struct ArgSpec {
  std::string name;
  ArgType type;
  bool required = true;
};

/// A command's outcome: a JSON result, or its fixed error text.
struct Outcome {
  bool ok = true;
  Json value;
  static Outcome success(Json v = nullptr) { return {true, std::move(v)}; }
  static Outcome failure(std::string text) { return {false, Json(std::move(text))}; }
};

using Reply = std::function<void(Outcome)>;
enum class Runs { Sync, Async };

/// A command handler gets its checked arguments and must call `reply` exactly
/// once: sync handlers before returning, async ones from their pool task.
using Handler = std::function<void(const Json& args, Reply reply)>;

struct CommandRow {
  std::string name;
  std::vector<ArgSpec> args;
  Runs runs;
  Handler handler;
};

/// Who is calling: only our own page, holding the page's bridge token, may.
struct Caller {
  std::string page_origin;
  bool token_valid = false;
};

/// The one table of commands: the host's own commands and the `plugin:`
/// operations, each with its argument schema, handler and thread.
class Catalogue {
 public:
  /// Runs async handlers off the calling thread (a pool in the app, inline in tests).
  using Executor = std::function<void(std::function<void()>)>;

  Catalogue(PermissionSet permissions, Executor run_async);

  /// Refuses a duplicate name: two groups must not silently shadow each other.
  void add(CommandRow row);
  void add(std::vector<CommandRow> rows);
  /// Adds the row only when no group registered the name (a default until a
  /// group supplies the real operation).
  void add_if_absent(CommandRow row);
  bool contains(const std::string& name) const { return rows_.contains(name); }

  /// Checks in order: the caller, the name, the permission set, the arguments;
  /// only then runs the handler. Every path answers through `reply`.
  void dispatch(const Caller& caller, const std::string& name, Json args, Reply reply) const;

 private:
  PermissionSet permissions_;
  Executor run_async_;
  std::map<std::string, CommandRow> rows_;
};

/// The argument check on its own: an empty string when `args` fits `schema`,
/// else the refusal text.
std::string check_arguments(const std::string& command, const std::vector<ArgSpec>& schema, const Json& args);

inline constexpr const char* kTrustedOrigin = "vesmoro-app://app";
inline constexpr const char* kChannelPrefix = "__CHANNEL__:";

/// The channel id an argument of type Channel carries.
long long channel_id(const Json& value);

}  // namespace vesmoro::bridge
