-- Direct and group conversations with their own messages. A direct
-- conversation carries `direct_key` (the two member ids, smaller first) so
-- a pair has at most one; adding people turns it into a group, which clears
-- the key. Times are milliseconds since the epoch, as for channel messages.
CREATE TABLE conversations (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL CHECK (type IN ('direct', 'group')),
  name TEXT,
  owner_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  direct_key TEXT UNIQUE,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_message_at INTEGER
);

CREATE TABLE conversation_members (
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX conversation_members_by_user ON conversation_members(user_id);

CREATE TABLE conversation_messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  reply_to_id TEXT,
  link_preview TEXT
);
CREATE INDEX conversation_messages_by_conversation ON conversation_messages(conversation_id, seq);

CREATE TABLE conversation_message_attachments (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
  object_key TEXT NOT NULL,
  file_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  ordinal INTEGER NOT NULL
);
CREATE INDEX conversation_message_attachments_by_message ON conversation_message_attachments(message_id, ordinal);

CREATE TABLE conversation_message_reactions (
  message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('unicode', 'custom')),
  emoji_key TEXT NOT NULL,
  created_seq INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id, kind, emoji_key)
);

CREATE TABLE conversation_message_reports (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
  reporter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  reason TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (message_id, reporter_id)
);
