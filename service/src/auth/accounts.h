#pragma once
// The users table: creation, lookup and the User record the client reads.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "store/db.h"

namespace vesmoro::auth {

struct UserRecord {
  std::string id;
  std::string username;
  std::string email;
  std::string displayName;
  std::string passwordHash;
  std::optional<std::string> avatarKey;
  std::optional<std::string> bannerKey;
  std::optional<std::string> aboutMe;
  std::optional<std::string> pronouns;
  std::string status = "online";
  bool isPlatformAdmin = false;
  bool allowDirectMessagesFromNonFriends = true;
  bool isBot = false;
  std::optional<std::string> platformBannedAt;
  std::string createdAt;
};

struct NewUser {
  std::string username;
  std::string email;
  std::string displayName;  // empty: the user name
  std::string password;
  bool isBot = false;
};

/// Checks that the domain needs for new accounts.
bool isValidUsername(const std::string& username);
bool isValidEmail(const std::string& email);

class Accounts {
 public:
  /// `objectUrl` turns a stored object key into a readable address.
  Accounts(store::Db& db, std::function<std::string(const std::string&)> objectUrl);

  /// Validates and inserts a user (argon2id hash made here). The first account
  /// of a fresh service becomes the platform administrator.
  Result<UserRecord> create(const NewUser& user);
  std::optional<UserRecord> findById(const std::string& id);
  /// By user name, or by e-mail when the identifier holds '@' (case-insensitive).
  std::optional<UserRecord> findByLogin(const std::string& identifier);

  /// The User record of the signed-in user (camelCase keys).
  nlohmann::json toJson(const UserRecord& user) const;
  /// userId, username, displayName, avatarUrl: what others may see of a user.
  nlohmann::json summary(const UserRecord& user) const;
  std::optional<std::string> avatarUrl(const UserRecord& user) const;
  std::string objectUrl(const std::string& key) const { return objectUrl_(key); }

  store::Db& db() { return db_; }

 private:
  store::Db& db_;
  std::function<std::string(const std::string&)> objectUrl_;
};

/// The SELECT column list that readUser() understands, for joins in other modules.
extern const char* const kUserColumns;
UserRecord readUser(const store::Statement& st, int firstColumn = 0);

}  // namespace vesmoro::auth
