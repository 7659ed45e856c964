-- Who is in which voice room. A user is in at most one room at a time, in a
-- voice channel of a server or in the call of a conversation. Rows of a
-- deleted channel or server go with it.
CREATE TABLE voice_sessions (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  scope TEXT NOT NULL CHECK (scope IN ('channel', 'conversation')),
  room_id TEXT NOT NULL,
  server_id TEXT REFERENCES servers(id) ON DELETE CASCADE,
  channel_id TEXT REFERENCES channels(id) ON DELETE CASCADE,
  joined_at INTEGER NOT NULL,
  CHECK ((scope = 'channel') = (channel_id IS NOT NULL))
);
CREATE INDEX voice_sessions_by_room ON voice_sessions (scope, room_id, joined_at);
CREATE INDEX voice_sessions_by_server ON voice_sessions (server_id);

-- Whoever stops being a member (left, kicked, banned) is out of the server's
-- voice rooms too, whichever code path removed them.
CREATE TRIGGER voice_sessions_member_removed AFTER DELETE ON server_members
BEGIN
  DELETE FROM voice_sessions WHERE user_id = OLD.user_id AND server_id = OLD.server_id;
END;
