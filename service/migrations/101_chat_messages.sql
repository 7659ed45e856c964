-- Channel messages. `seq` gives the order of arrival, which is the order of
-- every page; the UUID `id` is what clients see.
CREATE TABLE messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  pinned_at INTEGER,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  reply_to_id TEXT,
  forwarded_channel_name TEXT,
  forwarded_author_name TEXT,
  link_preview TEXT,        -- JSON of the preview as the author sent it
  mentions_everyone INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_by_channel ON messages(channel_id, seq);
CREATE INDEX messages_by_author ON messages(channel_id, author_id, seq);

CREATE TABLE message_mentions (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('user', 'role')),
  target_id TEXT NOT NULL,
  PRIMARY KEY (message_id, kind, target_id)
);

CREATE TABLE message_revisions (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  captured_at INTEGER NOT NULL
);
CREATE INDEX message_revisions_by_message ON message_revisions(message_id, captured_at);

CREATE TABLE message_attachments (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  object_key TEXT NOT NULL,
  file_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  ordinal INTEGER NOT NULL
);
CREATE INDEX message_attachments_by_message ON message_attachments(message_id, ordinal);

CREATE TABLE message_reactions (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('unicode', 'custom')),
  emoji_key TEXT NOT NULL,
  created_seq INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id, kind, emoji_key)
);
CREATE INDEX message_reactions_by_message ON message_reactions(message_id, created_seq);

CREATE TABLE polls (
  message_id TEXT PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
  question TEXT NOT NULL,
  multiple_choice INTEGER NOT NULL,
  closes_at INTEGER
);

CREATE TABLE poll_options (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES polls(message_id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  ordinal INTEGER NOT NULL
);

CREATE TABLE poll_votes (
  message_id TEXT NOT NULL REFERENCES polls(message_id) ON DELETE CASCADE,
  option_id TEXT NOT NULL REFERENCES poll_options(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  PRIMARY KEY (option_id, user_id)
);
CREATE INDEX poll_votes_by_message ON poll_votes(message_id);
