-- Server administration: bans, the moderation log, invites, custom emoji and
-- reaction-role bindings. Times are milliseconds since the Unix epoch.
CREATE TABLE server_bans (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  reason TEXT,
  actor_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  lifted_at INTEGER
);
-- At most one ban of a user is in force per server; lifted ones stay as history.
CREATE UNIQUE INDEX server_bans_active ON server_bans(server_id, user_id) WHERE lifted_at IS NULL;
CREATE INDEX server_bans_by_server ON server_bans(server_id, created_at);

CREATE TABLE moderation_logs (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  action_type TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  target_id TEXT NOT NULL,
  reason TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX moderation_logs_by_server ON moderation_logs(server_id, created_at);

CREATE TABLE invites (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  creator_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER,
  max_uses INTEGER,
  use_count INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX invites_by_server ON invites(server_id, created_at);

CREATE TABLE custom_emojis (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  object_key TEXT NOT NULL,
  is_animated INTEGER NOT NULL DEFAULT 0,
  creator_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (server_id, name)
);

CREATE TABLE reaction_role_bindings (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  emoji_key TEXT NOT NULL,
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  UNIQUE (message_id, emoji_key)
);
