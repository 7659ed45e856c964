/*
 * Checks new accounts, stores them and reads them back, and builds the JSON that clients see.
 * create() normalises and validates its input, hashes the password, then tests uniqueness and
 * inserts in one transaction. Both lookups select kUserColumns and decode the row through
 * readUser(), so the two must stay in step. Stored picture keys become addresses only when JSON is
 * built, through the objectUrl function given to the constructor.
 */
#include "auth/accounts.h"

#include <regex>

#include "auth/passwords.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"

namespace vesmoro::auth {

// The order is a contract with readUser(), which reads by position. A new column belongs at the
// same place in both.
const char* const kUserColumns =
    "id, username, email, display_name, password_hash, avatar_key, banner_key, about_me, pronouns, status, "
    "is_platform_admin, allow_dm_from_non_friends, is_bot, platform_banned_at, created_at";

// c is the index of the id column, so a join can put its own columns first: with c = 3 the id is
// read from column 3 and created_at from column 17.
UserRecord readUser(const store::Statement& st, int c) {
  UserRecord u;
  u.id = st.text(c + 0);
  u.username = st.text(c + 1);
  u.email = st.text(c + 2);
  u.displayName = st.text(c + 3);
  u.passwordHash = st.text(c + 4);
  u.avatarKey = st.optText(c + 5);
  u.bannerKey = st.optText(c + 6);
  u.aboutMe = st.optText(c + 7);
  u.pronouns = st.optText(c + 8);
  u.status = st.text(c + 9);
  u.isPlatformAdmin = st.boolean(c + 10);
  u.allowDirectMessagesFromNonFriends = st.boolean(c + 11);
  u.isBot = st.boolean(c + 12);
  u.platformBannedAt = st.optText(c + 13);
  u.createdAt = st.text(c + 14);
  return u;
}

bool isValidUsername(const std::string& username) {
  // Each separator must stand between letters or digits: "a.b" matches, while "a..b", "_ab" and
  // "ab-" do not. The pattern is built once, and the length test runs before it.
  static const std::regex pattern("[a-z0-9]+([._-]?[a-z0-9]+)*");
  return username.size() >= 3 && username.size() <= 32 && std::regex_match(username, pattern);
}

bool isValidEmail(const std::string& email) {
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  if (domain.empty() || dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  // Read as unsigned char so that bytes of 0x80 and above, as in UTF-8 text, don't turn negative
  // and get rejected as control characters.
  for (unsigned char c : email)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

Accounts::Accounts(store::Db& db, std::function<std::string(const std::string&)> objectUrl)
    : db_(db), objectUrl_(std::move(objectUrl)) {}

Result<UserRecord> Accounts::create(const NewUser& input) {
  // The password is the one text field that isn't trimmed, since spaces in it count.
  const auto username = http::trimmed(input.username);
  const auto email = http::trimmed(input.email);
  auto displayName = http::trimmed(input.displayName);
  if (!isValidUsername(username))
    return ApiError::badRequest("auth.username_invalid",
                                "User names are 3-32 lower-case letters, digits and single . _ - between them.");
  if (!isValidEmail(email)) return ApiError::badRequest("auth.email_invalid", "The e-mail address is not valid.");
  // The fallback comes before the length check and uses a name already held to 32 characters.
  if (displayName.empty()) displayName = username;
  if (http::utf8Length(displayName) > 64)
    return ApiError::badRequest("auth.display_name_invalid", "Display names are at most 64 characters.");
  if (input.password.size() < 8 || input.password.size() > 1024)
    return ApiError::badRequest("auth.password_invalid", "Passwords are 8 to 1024 characters.");

  // Hash before taking the database lock: argon2id is deliberately slow.
  UserRecord u;
  u.id = crypto::newUuid();
  u.username = username;
  u.email = email;
  u.displayName = displayName;
  u.passwordHash = hashPassword(input.password);
  u.isBot = input.isBot;
  u.createdAt = clock::nowIso();

  return db_.transaction([&](store::Connection& c) -> Result<UserRecord> {
    // The lookups share the insert's transaction, so a taken name or address is reported as its
    // own conflict before anything is written.
    if (c.query("SELECT 1 FROM users WHERE username = ?", u.username).step())
      return ApiError::conflict("auth.username_taken", "This user name is taken.");
    if (c.query("SELECT 1 FROM users WHERE email = ?", u.email).step())
      return ApiError::conflict("auth.email_taken", "This e-mail address is already registered.");
    // Bots are left out of the count, so a service holding only bots still makes its first human
    // account the administrator. COUNT yields a row even for an empty table, so step() needs no
    // test.
    auto first = c.query("SELECT COUNT(*) FROM users WHERE is_bot = 0");
    first.step();
    u.isPlatformAdmin = !u.isBot && first.integer(0) == 0;
    // Columns not listed here take their table defaults, while the returned record carries the
    // defaults of UserRecord.
    c.run("INSERT INTO users (id, username, email, display_name, password_hash, is_platform_admin, is_bot, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          u.id, u.username, u.email, u.displayName, u.passwordHash, u.isPlatformAdmin, u.isBot, u.createdAt);
    return u;
  });
}

std::optional<UserRecord> Accounts::findById(const std::string& id) {
  auto c = db_.connect();
  auto st = c.query(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  return readUser(st);
}

std::optional<UserRecord> Accounts::findByLogin(const std::string& identifier) {
  auto c = db_.connect();
  // A valid user name can't contain @, so the two kinds of identifier don't overlap.
  const bool byEmail = identifier.find('@') != std::string::npos;
  auto st = c.query(std::string("SELECT ") + kUserColumns + " FROM users WHERE " + (byEmail ? "email" : "username") +
                        " = ?",
                    identifier);
  if (!st.step()) return std::nullopt;
  return readUser(st);
}

std::optional<std::string> Accounts::avatarUrl(const UserRecord& u) const {
  if (!u.avatarKey) return std::nullopt;
  return objectUrl_(*u.avatarKey);
}

namespace {
// A default-constructed json is null, so the key stays in the object with a null value.
nlohmann::json orNull(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }
}  // namespace

// For the account's owner: it includes the e-mail address but leaves out the password hash, bot
// flag and ban time.
nlohmann::json Accounts::toJson(const UserRecord& u) const {
  return {{"id", u.id},
          {"username", u.username},
          {"displayName", u.displayName},
          {"email", u.email},
          {"avatarUrl", orNull(avatarUrl(u))},
          {"bannerUrl", u.bannerKey ? nlohmann::json(objectUrl_(*u.bannerKey)) : nlohmann::json()},
          {"aboutMe", orNull(u.aboutMe)},
          {"pronouns", orNull(u.pronouns)},
          {"status", u.status},
          {"isPlatformAdmin", u.isPlatformAdmin},
          {"allowDirectMessagesFromNonFriends", u.allowDirectMessagesFromNonFriends}};
}

nlohmann::json Accounts::summary(const UserRecord& u) const {
  return {{"userId", u.id}, {"username", u.username}, {"displayName", u.displayName}, {"avatarUrl", orNull(avatarUrl(u))}};
}

}  // namespace vesmoro::auth
