#pragma once
// The voice_sessions table: one row per user who is in a room.
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace vesmoro::voice {

enum class Scope { Channel, Conversation };

struct Room {
  Scope scope;
  std::string id;                       // channel or conversation id
  std::optional<std::string> serverId;  // channels only
};

struct Session {
  Room room;
  std::string userId;
};

std::optional<Session> sessionOf(store::Connection& c, const std::string& userId);
/// User ids in the room, in order of arrival.
std::vector<std::string> roomMembers(store::Connection& c, Scope scope, const std::string& roomId);
/// Puts the user into the room; returns the room they were in before, if it
/// was another one (they left it by joining this one).
std::optional<Room> enter(store::Connection& c, const Room& room, const std::string& userId);
/// Takes the user out of the room; false when they were not in it.
bool exitRoom(store::Connection& c, Scope scope, const std::string& roomId, const std::string& userId);
void clearAll(store::Connection& c);

}  // namespace vesmoro::voice
