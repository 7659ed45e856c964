-- Notification records per recipient. Names of servers, channels and
-- conversations are looked up when listed, so renames show at once; a
-- deleted channel or conversation takes its notifications with it.
CREATE TABLE notifications (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  actor_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  server_id TEXT REFERENCES servers(id) ON DELETE CASCADE,
  channel_id TEXT REFERENCES channels(id) ON DELETE CASCADE,
  message_id TEXT,
  conversation_id TEXT REFERENCES conversations(id) ON DELETE CASCADE,
  conversation_message_id TEXT,
  friendship_id TEXT,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  read_at INTEGER
);
CREATE INDEX notifications_by_user ON notifications(user_id, seq);
CREATE INDEX notifications_unread ON notifications(user_id, is_read, channel_id);

-- A member's choices for one channel: how much it notifies them
-- (Default, AllMessages, MentionsOnly, Nothing) and a mute until a time.
CREATE TABLE channel_notification_settings (
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  level TEXT NOT NULL DEFAULT 'Default' CHECK (level IN ('Default', 'AllMessages', 'MentionsOnly', 'Nothing')),
  muted_until INTEGER,
  PRIMARY KEY (channel_id, user_id)
);
