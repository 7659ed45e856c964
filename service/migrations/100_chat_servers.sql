-- Servers, their structure and their members. Times are milliseconds since
-- the Unix epoch; ids are UUID texts. Permission sets are bit masks.
CREATE TABLE servers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  icon_key TEXT,
  background_key TEXT,
  vanity_code TEXT UNIQUE,
  created_at INTEGER NOT NULL
);

CREATE TABLE server_members (
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  nickname TEXT,
  joined_at INTEGER NOT NULL,
  is_muted INTEGER NOT NULL DEFAULT 0,
  is_text_muted INTEGER NOT NULL DEFAULT 0,
  timed_out_until INTEGER,
  mentions_enabled INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (server_id, user_id)
);
CREATE INDEX server_members_by_user ON server_members(user_id);

CREATE TABLE roles (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color_hex TEXT,
  permissions INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  display_separately INTEGER NOT NULL DEFAULT 0,
  mentionable INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX roles_by_server ON roles(server_id, position);

CREATE TABLE member_roles (
  server_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  PRIMARY KEY (server_id, user_id, role_id),
  FOREIGN KEY (server_id, user_id) REFERENCES server_members(server_id, user_id) ON DELETE CASCADE
);

CREATE TABLE channel_categories (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL
);

CREATE TABLE channels (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('text', 'voice')),
  topic TEXT,
  category_id TEXT REFERENCES channel_categories(id) ON DELETE SET NULL,
  position INTEGER NOT NULL,
  slowmode_seconds INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX channels_by_server ON channels(server_id);

-- Allow/deny rules of a channel or a category ("scope").
CREATE TABLE permission_overrides (
  scope_id TEXT NOT NULL,
  scope_kind TEXT NOT NULL CHECK (scope_kind IN ('channel', 'category')),
  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  target_type TEXT NOT NULL CHECK (target_type IN ('Everyone', 'Role', 'Member')),
  target_id TEXT NOT NULL DEFAULT '',
  allow_mask INTEGER NOT NULL DEFAULT 0,
  deny_mask INTEGER NOT NULL DEFAULT 0,
  ordinal INTEGER NOT NULL,
  PRIMARY KEY (scope_id, target_type, target_id)
);

CREATE TABLE read_states (
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  last_read_seq INTEGER NOT NULL,
  last_read_at INTEGER NOT NULL,
  PRIMARY KEY (channel_id, user_id)
);
