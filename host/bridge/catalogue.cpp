/*
 * Holds the bridge's commands by name and takes each call through a fixed series of checks before
 * its handler runs: caller, name, permission, then arguments. The first check that fails answers
 * the call and ends it. Handlers run either directly in dispatch or as a task given to the
 * executor, in both cases through run_guarded, which turns exceptions into failures and lets one
 * answer through. Registration changes the table, while dispatch only reads it.
 */
#include "bridge/catalogue.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vesmoro::bridge {
namespace {

// The texts complete the "expected ..." part of check_arguments' message.
const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::Boolean: return "a boolean";
    case ArgType::Number: return "a number";
    case ArgType::Integer: return "an integer";
    case ArgType::Object: return "an object";
    case ArgType::StringMap: return "an object of strings";
    case ArgType::StringList: return "a list of strings";
    case ArgType::ByteArray: return "a list of bytes (0-255)";
    case ArgType::Channel: return "a channel";
    case ArgType::EventTarget: return "an event target";
    case ArgType::Any: return "any value";
  }
  return "?";
}

bool is_channel(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  // The prefix alone is refused, since channel_id needs at least one digit to convert.
  if (!s.starts_with(kChannelPrefix) || s.size() == std::char_traits<char>::length(kChannelPrefix)) return false;
  for (size_t i = std::char_traits<char>::length(kChannelPrefix); i < s.size(); ++i) {
    // Besides requiring digits, this refuses any character past index 30, which limits the whole
    // text to 31 characters.
    if (s[i] < '0' || s[i] > '9' || i > 30) return false;
  }
  return true;
}

bool matches(ArgType type, const Json& v) {
  switch (type) {
    case ArgType::String: return v.is_string();
    case ArgType::Boolean: return v.is_boolean();
    case ArgType::Number: return v.is_number();
    // Looks at how the number is stored, not at its value: 3 passes, 3.0 is a floating-point value
    // and does not.
    case ArgType::Integer: return v.is_number_integer();
    case ArgType::Object: return v.is_object();
    case ArgType::StringMap:
      if (!v.is_object()) return false;
      for (const auto& [k, value] : v.items()) {
        if (!value.is_string()) return false;
      }
      return true;
    case ArgType::StringList:
      if (!v.is_array()) return false;
      for (const auto& item : v) {
        if (!item.is_string()) return false;
      }
      return true;
    case ArgType::ByteArray:
      if (v.is_binary()) return true;  // staged by the page's bridge (ByteStaging)
      if (!v.is_array()) return false;
      for (const auto& item : v) {
        // The type is tested first because get would silently convert 1.5 to 1.
        if (!item.is_number_integer() || item.get<long long>() < 0 || item.get<long long>() > 255) return false;
      }
      return true;
    case ArgType::Channel: return is_channel(v);
    case ArgType::EventTarget: return v.is_string() || (v.is_object() && v.contains("kind") && v["kind"].is_string());
    case ArgType::Any: return true;
  }
  return false;
}

// Page input must never end the process: a handler that throws still answers,
// and a handler that answers twice is heard once.
void run_guarded(const Handler& handler, const Json& args, Reply reply) {
  // The flag is shared because copies of the reply may outlive this call, and atomic because they
  // may be used on different threads. exchange returns the old value, so only the first caller
  // sees false and gets through; a handler that answers and then throws keeps its first answer.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Reply once = [answered, reply = std::move(reply)](Outcome outcome) {
    if (!answered->exchange(true)) reply(std::move(outcome));
  };
  try {
    handler(args, once);
  } catch (const std::exception& e) {
    once(Outcome::failure(std::string("command failed: ") + e.what()));
  } catch (...) {
    once(Outcome::failure("command failed"));
  }
}

}  // namespace

// Expects text that is_channel has accepted: the digits after the prefix are converted, so the
// prefix followed by "42" gives 42. stoll throws when there is no number or it does not fit.
long long channel_id(const Json& value) {
  return std::stoll(value.get<std::string>().substr(std::char_traits<char>::length(kChannelPrefix)));
}

// Returns an empty string when all is well, else a message about the first offending entry in
// schema order. Arguments the schema does not name are ignored.
std::string check_arguments(const std::string& command, const std::vector<ArgSpec>& schema, const Json& args) {
  if (!args.is_object()) return "invalid args for command `" + command + "`: expected an object";
  for (const auto& spec : schema) {
    auto it = args.find(spec.name);
    // Null counts as missing except for ArgType::Any, where it is a value. An optional null is
    // skipped but stays in args, so a handler can still meet it.
    if (it == args.end() || (it->is_null() && spec.type != ArgType::Any)) {
      if (spec.required) return "invalid args `" + spec.name + "` for command `" + command + "`: missing";
      continue;
    }
    if (!matches(spec.type, *it)) {
      return "invalid args `" + spec.name + "` for command `" + command + "`: expected " + type_name(spec.type);
    }
  }
  return {};
}

Catalogue::Catalogue(PermissionSet permissions, Executor run_async)
    : permissions_(std::move(permissions)), run_async_(std::move(run_async)) {}

void Catalogue::add(CommandRow row) {
  if (rows_.contains(row.name)) throw std::logic_error("bridge command registered twice: " + row.name);
  // The key is copied beforehand because moving the row takes its name along.
  std::string name = row.name;
  rows_.emplace(std::move(name), std::move(row));
}

void Catalogue::add(std::vector<CommandRow> rows) {
  // Rows ahead of a duplicate stay registered when the exception leaves this loop.
  for (auto& row : rows) add(std::move(row));
}

// The row already present wins, so fallbacks belong after the regular rows; in the reverse order
// add would throw on the shared name.
void Catalogue::add_if_absent(CommandRow row) {
  if (!rows_.contains(row.name)) add(std::move(row));
}

void Catalogue::dispatch(const Caller& caller, const std::string& name, Json args, Reply reply) const {
  if (!caller.token_valid || caller.page_origin != kTrustedOrigin) {
    reply(Outcome::failure("bridge calls are accepted only from the app's own content"));
    return;
  }
  auto it = rows_.find(name);
  if (it == rows_.end()) {
    reply(Outcome::failure("unknown command: " + name));
    return;
  }
  // Only names that count as plugin operations are looked up in the permission set; other
  // registered commands go on to the argument check.
  if (is_plugin_operation(name) && !permissions_.allows(name)) {
    reply(Outcome::failure(name + " not allowed by the window's permission set"));
    return;
  }
  // Moved, never copied: the arguments may hold a file's bytes.
  Json object_args = args.is_null() ? Json::object() : std::move(args);
  if (auto refusal = check_arguments(name, it->second.args, object_args); !refusal.empty()) {
    reply(Outcome::failure(refusal));
    return;
  }
  const CommandRow& row = it->second;
  if (row.runs == Runs::Sync) {
    run_guarded(row.handler, object_args, std::move(reply));
    return;
  }
  Handler handler = row.handler;
  // The task may run after dispatch has returned, so it owns its handler, arguments and reply.
  // mutable is needed to move the captured reply out.
  run_async_([handler, object_args = std::move(object_args), reply = std::move(reply)]() mutable {
    run_guarded(handler, object_args, std::move(reply));
  });
}

}  // namespace vesmoro::bridge
