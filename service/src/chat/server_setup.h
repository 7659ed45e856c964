#pragma once
// Creating servers and adding members: shared by the create call, the demo
// data and joining by invite.
#include <string>

#include "store/db.h"

namespace vesmoro::chat {

/// Creates a server owned by the user, with its default role, a text and a
/// voice category each holding one channel, and the owner as first member.
/// Returns the server id. Runs inside the caller's transaction.
std::string createServer(store::Connection& c, const std::string& ownerId, const std::string& name);

/// Adds the user as a member (no roles but the default one); false when they
/// already were one.
bool addMember(store::Connection& c, const std::string& serverId, const std::string& userId);

/// Takes the user out of the server with their roles, member overrides and
/// read states (leaving, kicks and bans).
void removeMember(store::Connection& c, const std::string& serverId, const std::string& userId);

/// Creates a channel at the end of its level; returns its id.
std::string createChannel(store::Connection& c, const std::string& serverId, const std::string& name,
                          const std::string& type, const std::optional<std::string>& topic,
                          const std::optional<std::string>& categoryId);
/// The position after every category and top-level channel of the server.
int nextTopLevelPosition(store::Connection& c, const std::string& serverId);
std::string createCategory(store::Connection& c, const std::string& serverId, const std::string& name);

}  // namespace vesmoro::chat
